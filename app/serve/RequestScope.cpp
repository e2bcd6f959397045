#include "app/serve/RequestScope.h"


#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// How long a client refused for want of a free place is asked to wait.
constexpr int kRetryAfterSeconds = 5;

std::string DeadlineMessage(int seconds) {
  return "The request did not finish within its time limit of " + std::to_string(seconds) +
         " s and was stopped (the setting WSXML_REQUEST_TIMEOUT raises the limit)";
}

// Runs `cancel` on a thread of its own, left to itself: a cancel that never
// reaches a frozen server must not hold up the watchdog. Without a thread
// to run it on, the statement is left to the grace.
void CancelAside(const std::function<void()>& cancel) {
  if (!cancel) return;
  try {
    std::thread(cancel).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

TRequestScope::TRequestScope(TRequestWatchdog& watchdog, TRequestLimits limits, TDeadlinePolicy policy,
                             TWorkSlotFiles* slotFiles)
    : watchdog_(watchdog), limits_(std::move(limits)), policy_(std::move(policy)), slotFiles_(slotFiles) {}

int TRequestScope::Serve(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out,
                         TRequestOptions options, std::chrono::milliseconds waited) {
  const WebModuleFactory takePlaceThenCreate = [this, &createModule]() {
    TakePlace();
    return createModule();
  };
  const Work work = [&request, &takePlaceThenCreate, &out](const TRequestOptions& scoped) {
    return ServeRequest(request, takePlaceThenCreate, out, scoped);
  };
  return Run(request, work, out, std::move(options), waited);
}

int TRequestScope::Run(TWebRequest& request, const Work& work, std::ostream& out, TRequestOptions options,
                       std::chrono::milliseconds waited) {
  expired_ = false;
  if (limits_.RequestTimeout > 0) {
    const std::chrono::milliseconds left = std::chrono::seconds(limits_.RequestTimeout) - waited;
    if (left <= std::chrono::milliseconds::zero()) {
      const std::string message =
          "The service is busy: the request waited " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
          " s for a free process, its whole time limit of " + std::to_string(limits_.RequestTimeout) +
          " s (WSXML_REQUEST_TIMEOUT). Try again in a few seconds.";
      const WebModuleFactory refuse = [&message]() -> std::unique_ptr<TWebModule> {
        throw EServiceBusy(message, kRetryAfterSeconds, "queue");
      };
      return ServeRequest(request, refuse, out, options);
    }
    try {
      watchdog_.Arm(
          left,
          [this, &request, options, &out](bool answerIsOurs) { OnDeadline(request, options, out, answerIsOurs); },
          kStuckGrace, [this, &request, options](bool answerIsOurs) { OnStuck(request, options, answerIsOurs); });
    } catch (const std::system_error& error) {
      const WebModuleFactory refuse = [&error]() -> std::unique_ptr<TWebModule> {
        throw EServiceBusy(std::string("The service cannot keep the time limit of this request (") + error.what() +
                               "): the system's limit of processes or threads is reached. Try again in a few seconds.",
                           kRetryAfterSeconds, "threads");
      };
      return ServeRequest(request, refuse, out, options);
    }
    options.Hooks.ClaimAnswer = [this] { return watchdog_.ClaimAnswer(); };
  }
  // No second try once the deadline has passed: its answer is out already.
  if (options.Hooks.RetryAfterFailure)
    options.Hooks.RetryAfterFailure = [this, retry = options.Hooks.RetryAfterFailure](const std::exception& error) {
      return retry(error) && !watchdog_.Expired();
    };
  const int code = work(options);
  expired_ = watchdog_.Disarm();
  GiveBackPlace();
  return code;
}

void TRequestScope::TakePlace() {
  if (limits_.MaxConcurrent <= 0) return;
  const std::lock_guard lock(placeMutex_);
  // A retry keeps the place of its first try.
  if (place_) return;
  if (watchdog_.Expired()) throw std::runtime_error(DeadlineMessage(limits_.RequestTimeout));
  std::optional<TWorkSlot> slot;
  try {
    slot = slotFiles_ ? slotFiles_->Take(limits_.SlotDir, limits_.MaxConcurrent)
                      : TakeWorkSlot(limits_.SlotDir, limits_.MaxConcurrent);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string(error.what()) + " (WSXML_SLOT_DIR names the folder)");
  }
  if (!slot)
    throw EServiceBusy("The service is busy: as many reports as it may work on at once (" +
                           std::to_string(limits_.MaxConcurrent) +
                           ", WSXML_MAX_CONCURRENT) are running. Try again in a few seconds.",
                       kRetryAfterSeconds);
  place_ = std::move(slot);
}

void TRequestScope::GiveBackPlace() {
  const std::lock_guard lock(placeMutex_);
  place_.reset();
}

// On the watchdog's thread, while the request's thread may still be at work:
// the options and the request are copies or outlive the request.
void TRequestScope::OnDeadline(const TWebRequest& request, const TRequestOptions& options, std::ostream& out,
                               bool answerIsOurs) {
  if (policy_.Count) policy_.Count();
  if (answerIsOurs) {
    if (policy_.Answer)
      policy_.Answer(request, out, options);
    else
      AnswerActionError(request, out, options, DeadlineMessage(limits_.RequestTimeout));
    if (policy_.EndAnswer) policy_.EndAnswer();
  }
  // A request past its deadline holds no place, whatever its thread does.
  GiveBackPlace();
  CancelAside(policy_.Cancel);
}

void TRequestScope::OnStuck(const TWebRequest& request, const TRequestOptions& options, bool answerIsOurs) {
  if (!answerIsOurs)
    LogRequestFailure(request, options, "200",
                      "The answer was cut short: it was still being written " + std::to_string(kStuckGrace.count()) +
                          " s after the request's time limit of " + std::to_string(limits_.RequestTimeout) +
                          " s (the setting WSXML_REQUEST_TIMEOUT raises the limit)");
  if (policy_.Abandon) policy_.Abandon();
}
