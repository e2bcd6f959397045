#include "app/CgiApplication.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/CgiAnswer.h"
#include "app/CgiResponse.h"
#include "app/Dispatch.h"
#include "app/ExceptionName.h"

namespace {

constexpr const char* kUnknownClass = "Exception";
constexpr const char* kUnknownMessage = "Unknown error";

std::string RunAction(const TWebActionItem& action, TWebRequest& request) {
  if (!action.OnAction) throw std::logic_error("The action \"" + action.Name + "\" has no handler");
  TWebResponse response;
  bool handled = true;
  try {
    action.OnAction(request, response, handled);
  } catch (const std::exception& error) {
    return ActionErrorAnswer(request.ServerProtocol, error.what(), request.PathInfo);
  } catch (...) {
    return ActionErrorAnswer(request.ServerProtocol, kUnknownMessage, request.PathInfo);
  }
  return SuccessAnswer(request.ServerProtocol, response.ContentType, response.Content);
}

// The module lives exactly as long as this call.
std::string Answer(TWebRequest& request, const WebModuleFactory& createModule) {
  const std::unique_ptr<TWebModule> module = createModule();
  if (!module) throw std::logic_error("The web module factory gave no module");
  return RunAction(FindAction(module->Actions(), request.PathInfo), request);
}

int Write(std::ostream& out, const std::string& answer) {
  try {
    out.write(answer.data(), static_cast<std::streamsize>(answer.size()));
    out.flush();
    return out ? 0 : 1;
  } catch (const std::ios_base::failure&) {
    return 1;
  }
}

}  // namespace

int ServeCgiRequest(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out) {
  std::string answer;
  try {
    answer = Answer(request, createModule);
  } catch (const std::exception& error) {
    answer = ServerErrorAnswer(request.ServerProtocol, ExceptionClassName(error), error.what());
  } catch (...) {
    answer = ServerErrorAnswer(request.ServerProtocol, kUnknownClass, kUnknownMessage);
  }
  return Write(out, answer);
}

int RunCgiApplication(const WebModuleFactory& createModule) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  TWebRequest request = TWebRequest::FromEnvironment();
  return ServeCgiRequest(request, createModule, std::cout);
}
