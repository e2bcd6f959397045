#include "app/serve/StatusPaths.h"

#include <string>
#include <string_view>

#include "app/http/AnswerFacts.h"
#include "app/http/CgiAnswer.h"
#include "app/module/Readiness.h"
#include "app/ops/ErrorLog.h"
#include "app/ops/MetricsText.h"
#include "app/ops/ServiceMetrics.h"

namespace {

constexpr const char* kPlainText = "text/plain; charset=us-ascii";

struct TStatusAnswer {
  int status = 200;
  std::string contentType = kPlainText;
  std::string body = "ok\n";
  // For the error log, with a 503.
  std::string problem;
};

TStatusAnswer Unavailable(std::string body, std::string problem) {
  return {503, kPlainText, std::move(body), std::move(problem)};
}

TStatusAnswer Answer(std::string_view path, const TSettings& settings, const TProcessResources& process) {
  if (path == "live") return {};
  if (path == "ready") {
    std::string problem = ReadinessProblem(settings, process);
    if (problem.empty()) return {};
    return Unavailable("not ready\n", "Not ready: " + problem);
  }
  std::optional<std::string> text = process.Metrics.Text();
  if (!text)
    return Unavailable("metrics unavailable\n", "The metrics cannot be counted: " + process.Metrics.Problem() +
                                                    " (WSXML_SLOT_DIR names the folder)");
  return {200, kMetricsContentType, std::move(*text), {}};
}

int Write(std::ostream& out, const std::string& bytes) {
  try {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out ? 0 : 1;
  } catch (const std::ios_base::failure&) {
    return 1;
  }
}

// Writes, logs and counts the answer of the status path `path`.
int WriteAnswer(const TWebRequest& request, std::ostream& out, const TSettings& settings, TServiceMetrics& metrics,
                std::ostream* errorLog, std::string_view path, const TStatusAnswer& answer) {
  const auto counter = AnswerCounter(metrics, path);
  const std::string bytes = PlainAnswer(request.ServerProtocol, answer.status == 200 ? "200 OK" : "503 Service Unavailable",
                                        answer.contentType, answer.body);
  if (answer.status != 200 && errorLog)
    LogFailedRequest(*errorLog, request, "503 " + std::string(FailureClassWords(EFailureClass::kService)),
                     MaskSecret(answer.problem, settings.Password), {}, settings.Password);
  const int code = Write(out, bytes);
  TAnswerFacts facts;
  facts.Status = answer.status;
  facts.Failure = answer.status == 200 ? EFailureClass::kNone : EFailureClass::kService;
  facts.Bytes = bytes.size();
  counter(facts);
  return code;
}

std::string_view PathOf(const TWebRequest& request, const TSettings& settings) {
  return ReportLabel(request.PathInfo, true, settings.Catalogue);
}

}  // namespace

bool IsStatusPath(const TWebRequest& request, const TSettings& settings) {
  if (!settings.StatusPaths) return false;
  const std::string_view path = PathOf(request, settings);
  return path != "T" && path != "C" && path != "catalogo";
}

int StatusPathTimeout(const TWebRequest& request, const TSettings& settings) {
  if (PathOf(request, settings) == "ready" && settings.LoginTimeout > 0 &&
      (settings.RequestTimeout <= 0 || settings.LoginTimeout < settings.RequestTimeout))
    return settings.LoginTimeout;
  return settings.RequestTimeout;
}

std::optional<int> ServeStatusPath(const TWebRequest& request, std::ostream& out, const TSettings& settings,
                                   const TProcessResources& process, std::ostream* errorLog,
                                   const std::function<bool()>& claimAnswer) {
  if (!IsStatusPath(request, settings)) return std::nullopt;
  const std::string_view path = PathOf(request, settings);
  TStatusAnswer answer;
  try {
    answer = Answer(path, settings, process);
  } catch (const std::exception& error) {
    answer = Unavailable("unavailable\n", error.what());
  }
  if (claimAnswer && !claimAnswer()) return 1;
  return WriteAnswer(request, out, settings, process.Metrics, errorLog, path, answer);
}

void AnswerStatusPathTimeout(const TWebRequest& request, std::ostream& out, const TSettings& settings,
                             TServiceMetrics& metrics, std::ostream* errorLog) {
  const std::string_view path = PathOf(request, settings);
  const std::string limit = std::to_string(StatusPathTimeout(request, settings));
  const TStatusAnswer answer =
      path == "ready"
          ? Unavailable("not ready\n", "Not ready: the database did not answer within " + limit + " s")
          : Unavailable("unavailable\n", "The answer was not ready within the time limit of " + limit + " s");
  WriteAnswer(request, out, settings, metrics, errorLog, path, answer);
}

void LimitStatusPath(const TWebRequest& request, const TSettings& settings, TServiceMetrics& metrics,
                     std::ostream* errorLog, TRequestLimits& limits, TDeadlinePolicy& policy) {
  limits.RequestTimeout = StatusPathTimeout(request, settings);
  policy.Answer = [&settings, &metrics, errorLog](const TWebRequest& late, std::ostream& out, const TRequestOptions&) {
    AnswerStatusPathTimeout(late, out, settings, metrics, errorLog);
  };
}

int RunStatusPath(TRequestScope& scope, TWebRequest& request, std::ostream& out, const TSettings& settings,
                  const TProcessResources& process, std::ostream* errorLog, const TRequestOptions& options,
                  std::chrono::milliseconds waited) {
  return scope.Run(
      request,
      [&](const TRequestOptions& scoped) {
        return *ServeStatusPath(request, out, settings, process, errorLog, scoped.Hooks.ClaimAnswer);
      },
      out, options, waited);
}
