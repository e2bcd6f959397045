#pragma once

#include "db/OdbcConnection.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

// The open database connections of a process that serves one request after
// another: one per data source, user name and password. A request borrows
// the one of its login, or opens it and leaves it here for the next
// request. Only the request's thread borrows and keeps; CancelInUse may be
// called from another thread (the request's watchdog).
class TConnectionCache {
public:
  struct Key {
    std::string dataSource;
    std::string user;
    std::string password;
    bool operator<(const Key& other) const {
      return std::tie(dataSource, user, password) < std::tie(other.dataSource, other.user, other.password);
    }
  };

  // The open connection of `key`, nullptr when there is none; it becomes
  // the one in use.
  std::shared_ptr<OdbcConnection> Borrow(const Key& key);
  // Keeps an open connection, made for `key`, for the requests that follow;
  // it becomes the one in use.
  void Keep(const Key& key, std::shared_ptr<OdbcConnection> connection);
  // Forgets the connection in use (it closes once the last query on it is
  // gone): the next request of its login opens a new one.
  void DropInUse();
  // Stops the statements running on the connection in use.
  void CancelInUse() const;

private:
  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<OdbcConnection>> open_;
  std::shared_ptr<OdbcConnection> inUse_;
  Key inUseKey_;
};
