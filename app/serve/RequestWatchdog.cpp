#include "app/serve/RequestWatchdog.h"

#include <stdexcept>
#include <utility>

TRequestWatchdog::~TRequestWatchdog() {
  Disarm();
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TRequestWatchdog::Arm(std::chrono::milliseconds limit, ExpiryAction onExpiry, std::chrono::milliseconds grace,
                           AbandonAction onAbandon) {
  const std::lock_guard lock(mutex_);
  if (armed_) throw std::logic_error("The request watchdog is armed already");
  if (!thread_.joinable()) thread_ = std::thread(&TRequestWatchdog::Run, this);
  armed_ = true;
  ++generation_;
  deadline_ = std::chrono::steady_clock::now() + limit;
  grace_ = grace;
  onExpiry_ = std::move(onExpiry);
  onAbandon_ = std::move(onAbandon);
  expired_.store(false);
  claim_.store(kOpen);
  wake_.notify_all();
}

bool TRequestWatchdog::ClaimAnswer() {
  int seen = kOpen;
  return claim_.compare_exchange_strong(seen, kRequest) || seen == kRequest;
}

bool TRequestWatchdog::Disarm() {
  std::unique_lock lock(mutex_);
  if (!armed_) return false;
  armed_ = false;
  ++generation_;
  wake_.notify_all();
  wake_.wait(lock, [this] { return !acting_ && !abandoned_; });
  onExpiry_ = nullptr;
  onAbandon_ = nullptr;
  claim_.store(kOpen);
  return expired_.exchange(false);
}

void TRequestWatchdog::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || armed_; });
    if (stopping_) return;
    const std::uint64_t generation = generation_;
    const auto moved = [this, generation] { return stopping_ || generation_ != generation; };
    if (wake_.wait_until(lock, deadline_, moved)) continue;

    expired_.store(true);
    acting_ = true;
    const ExpiryAction expiry = onExpiry_;
    lock.unlock();
    int seen = kOpen;
    const bool answerIsOurs = claim_.compare_exchange_strong(seen, kWatchdog);
    expiry(answerIsOurs);
    lock.lock();
    acting_ = false;
    wake_.notify_all();

    if (onAbandon_ && !wake_.wait_for(lock, grace_, moved)) {
      abandoned_ = true;
      const AbandonAction abandon = onAbandon_;
      lock.unlock();
      abandon(answerIsOurs);
      lock.lock();
      abandoned_ = false;
      wake_.notify_all();
    }
    wake_.wait(lock, moved);
  }
}
