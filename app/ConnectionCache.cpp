#include "app/ConnectionCache.h"

std::shared_ptr<OdbcConnection> TConnectionCache::Borrow(const Key& key) {
  const std::lock_guard lock(mutex_);
  const auto found = open_.find(key);
  inUse_ = found == open_.end() ? nullptr : found->second;
  inUseKey_ = key;
  return inUse_;
}

void TConnectionCache::Keep(const Key& key, std::shared_ptr<OdbcConnection> connection) {
  const std::lock_guard lock(mutex_);
  open_[key] = connection;
  inUse_ = std::move(connection);
  inUseKey_ = key;
}

void TConnectionCache::DropInUse() {
  const std::lock_guard lock(mutex_);
  if (!inUse_) return;
  const auto found = open_.find(inUseKey_);
  if (found != open_.end() && found->second == inUse_) open_.erase(found);
  inUse_.reset();
}

void TConnectionCache::CancelInUse() const {
  const std::lock_guard lock(mutex_);
  if (inUse_) inUse_->CancelStatements();
}
