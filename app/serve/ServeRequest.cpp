#include "app/serve/ServeRequest.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/http/CgiAnswer.h"
#include "app/http/CgiResponse.h"
#include "app/http/Dispatch.h"
#include "app/http/ExceptionName.h"
#include "app/http/Windows1252.h"
#include "app/ops/ErrorLog.h"
#include "model/AsciiText.h"

namespace {

constexpr const char* kUnknownClass = "Exception";
constexpr const char* kUnknownMessage = "Unknown error";

// An answer made but not written yet: its header and body bytes, to be
// written one after the other, and, for a failed request, its error-log
// entry.
struct ComposedAnswer {
  std::string header;
  std::string body;
  std::string failureStatus;  // empty for a successful request
  std::string failure;
  std::string sqlState;
  EFailureClass failureClass = EFailureClass::kNone;
  std::string refusal;  // EServiceBusy::Reason of a 503
};

// Where a failure's message came from: the log masks the secret in what a
// driver said, and keeps the service's own words whole.
enum class Origin { kService, kDriver };

// What an error page shows of `message`: never a message that holds the
// secret, whatever its origin, since masking a word in it would let the
// words around it give it away.
std::string Shown(const TRequestOptions& options, const std::string& message) {
  const bool holdsSecret =
      !options.Reporting.Secret.empty() && FindIgnoringAsciiCase(message, options.Reporting.Secret) != std::string::npos;
  return options.Reporting.GenericErrors || holdsSecret ? kGenericErrorMessage : message;
}

// What the error log gets of `message`.
std::string Logged(const TRequestOptions& options, const std::string& message, Origin origin) {
  return origin == Origin::kDriver ? MaskSecret(message, options.Reporting.Secret) : message;
}

void Log(const TRequestOptions& options, const TWebRequest& request, const ComposedAnswer& answer) {
  if (options.Reporting.ErrorLog && !answer.failureStatus.empty())
    LogFailedRequest(*options.Reporting.ErrorLog, request,
                     answer.failureStatus + " " + FailureClassWords(answer.failureClass), answer.failure,
                     answer.sqlState, options.Reporting.Secret);
}

void TellAnswered(const TRequestOptions& options, const ComposedAnswer& answer) {
  if (!options.Hooks.Answered) return;
  TAnswerFacts facts;
  facts.Status = answer.failureStatus.empty() ? 200 : std::stoi(answer.failureStatus);
  facts.Failure = answer.failureClass;
  facts.Refusal = answer.refusal;
  facts.Bytes = answer.header.size() + answer.body.size();
  options.Hooks.Answered(facts);
}

ComposedAnswer ActionError(const TRequestOptions& options, const TWebRequest& request, const std::string& message,
                    const std::string& sqlState, Origin origin, EFailureClass failureClass) {
  return {{},
          ActionErrorAnswer(request.ServerProtocol, Shown(options, message), request.PathInfo),
          "500",
          Logged(options, message, origin),
          sqlState,
          failureClass,
          {}};
}

class RequestCycle {
public:
  RequestCycle(TWebRequest& request, const TRequestOptions& options) : request_(request), options_(options) {}

  // Each module lives exactly as long as its try.
  ComposedAnswer Answer(const WebModuleFactory& createModule) {
    ComposedAnswer answer = Attempt(createModule);
    if (!retry_) return answer;
    if (options_.Hooks.Retrying) options_.Hooks.Retrying();
    retried_ = true;
    retry_ = false;
    return Attempt(createModule);
  }

private:
  ComposedAnswer Attempt(const WebModuleFactory& createModule) {
    try {
      const std::unique_ptr<TWebModule> module = createModule();
      if (!module) throw std::logic_error("The web module factory gave no module");
      return RunAction(*module, FindAction(module->Actions(), request_.PathInfo));
    } catch (const EServiceBusy& busy) {
      return {{},
              ServiceBusyAnswer(request_.ServerProtocol, busy.RetryAfter(), busy.what()),
              "503",
              busy.what(),
              {},
              EFailureClass::kService,
              busy.Reason()};
    } catch (const std::exception& error) {
      return ServerError(ExceptionClassName(error), error.what());
    } catch (...) {
      return ServerError(kUnknownClass, kUnknownMessage);
    }
  }

  ComposedAnswer RunAction(const TWebModule& module, const TWebActionItem& action) {
    if (!action.OnAction) throw std::logic_error("The action \"" + action.Name + "\" has no handler");
    TWebResponse response;
    bool handled = true;
    try {
      action.OnAction(request_, response, handled);
    } catch (const std::exception& error) {
      const bool connectionFailed = options_.Hooks.RetryAfterFailure && options_.Hooks.RetryAfterFailure(error);
      retry_ = connectionFailed && !retried_;
      const Origin origin = module.FromDriver(error) ? Origin::kDriver : Origin::kService;
      const EFailureClass failureClass = module.FromClient(error) ? EFailureClass::kClient : EFailureClass::kService;
      return ActionError(options_, request_, error.what(), module.ErrorCode(error), origin, failureClass);
    } catch (...) {
      return ActionError(options_, request_, kUnknownMessage, {}, Origin::kService, EFailureClass::kService);
    }
    ComposedAnswer answer;
    answer.body = std::move(response.Content);
    ConvertUtf8ToWindows1252(answer.body);
    answer.header = SuccessHeader(request_.ServerProtocol, response.ContentType, answer.body.size());
    return answer;
  }

  ComposedAnswer ServerError(const std::string& className, const std::string& message) {
    return {{},
            ServerErrorAnswer(request_.ServerProtocol, options_.Reporting.GenericErrors ? kUnknownClass : className,
                              Shown(options_, message)),
            "500",
            message,
            {},
            EFailureClass::kService,
            {}};
  }

  TWebRequest& request_;
  const TRequestOptions& options_;
  bool retry_ = false;
  bool retried_ = false;
};

int Write(std::ostream& out, const ComposedAnswer& answer) {
  try {
    out.write(answer.header.data(), static_cast<std::streamsize>(answer.header.size()));
    out.write(answer.body.data(), static_cast<std::streamsize>(answer.body.size()));
    out.flush();
    return out ? 0 : 1;
  } catch (const std::ios_base::failure&) {
    return 1;
  }
}

}  // namespace

int ServeRequest(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out,
                    const TRequestOptions& options) {
  const ComposedAnswer answer = RequestCycle(request, options).Answer(createModule);
  if (options.Hooks.ClaimAnswer && !options.Hooks.ClaimAnswer()) return 1;
  Log(options, request, answer);
  const int code = Write(out, answer);
  TellAnswered(options, answer);
  return code;
}

int AnswerActionError(const TWebRequest& request, std::ostream& out, const TRequestOptions& options,
                      const std::string& message) {
  const ComposedAnswer answer = ActionError(options, request, message, {}, Origin::kService, EFailureClass::kService);
  Log(options, request, answer);
  const int code = Write(out, answer);
  TellAnswered(options, answer);
  return code;
}

void LogRequestFailure(const TWebRequest& request, const TRequestOptions& options, const std::string& status,
                       const std::string& message) {
  if (options.Reporting.ErrorLog)
    LogFailedRequest(*options.Reporting.ErrorLog, request, status + " " + FailureClassWords(EFailureClass::kService), message,
                     {}, options.Reporting.Secret);
}
