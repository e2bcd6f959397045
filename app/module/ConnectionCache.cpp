#include "app/module/ConnectionCache.h"

#include <algorithm>

namespace {

bool SameLogin(const TConnectionCache::Key& a, const TConnectionCache::Key& b) {
  return a.dataSource == b.dataSource && a.user == b.user;
}

}  // namespace

TConnectionCache::TConnectionCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::shared_ptr<OdbcConnection> TConnectionCache::Borrow(const Key& key) {
  const std::lock_guard lock(mutex_);
  inUse_.reset();
  const auto found = std::find_if(open_.begin(), open_.end(), [&key](const Kept& kept) { return SameLogin(kept.key, key); });
  if (found == open_.end()) return nullptr;
  // A SQLite file replaced by another (renamed over it) is read afresh.
  if (found->key.password != key.password || found->connection->FileReplaced()) {
    open_.erase(found);
    return nullptr;
  }
  open_.splice(open_.begin(), open_, found);
  inUse_ = open_.front().connection;
  return inUse_;
}

void TConnectionCache::Keep(const Key& key, std::shared_ptr<OdbcConnection> connection) {
  // Outside the lock: it runs a statement.
  connection->WatchDatabaseFile();
  const std::lock_guard lock(mutex_);
  open_.remove_if([&key](const Kept& kept) { return SameLogin(kept.key, key); });
  open_.push_front({key, connection});
  while (open_.size() > capacity_) open_.pop_back();
  inUse_ = std::move(connection);
}

void TConnectionCache::DropInUse() {
  const std::lock_guard lock(mutex_);
  if (!inUse_) return;
  open_.remove_if([this](const Kept& kept) { return kept.connection == inUse_; });
  inUse_.reset();
}

void TConnectionCache::Clear() {
  const std::lock_guard lock(mutex_);
  open_.clear();
  inUse_.reset();
}

void TConnectionCache::CancelInUse() const {
  std::shared_ptr<OdbcConnection> inUse;
  {
    const std::lock_guard lock(mutex_);
    inUse = inUse_;
  }
  // Outside the lock: a cancel that never reaches a frozen server must not
  // hold up the request's thread.
  if (inUse) inUse->CancelStatements();
}

std::size_t TConnectionCache::Size() const {
  const std::lock_guard lock(mutex_);
  return open_.size();
}
