#pragma once

#include "db/OdbcConnection.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// The open database connections of a process that serves one request after
// another: at most `capacity` of them, one per data source and user name.
// A request borrows the one of its login, or opens it and leaves it here for
// the next request; when a new one would pass the capacity, the one used
// least recently is closed. A connection is lent only for the password it
// was opened with: a request with another password (a rotated one) finds
// none, and the connection it opens then replaces the old one. Only the
// request's thread borrows, keeps and drops; CancelInUse may be called from
// another thread (the request's watchdog).
class TConnectionCache {
public:
  struct Key {
    std::string dataSource;
    std::string user;
    std::string password;
  };

  explicit TConnectionCache(std::size_t capacity = 1);

  // The open connection of `key`, nullptr when there is none; it becomes
  // the one in use. A connection of the same data source and user but
  // another password, or one whose SQLite file has been replaced
  // (OdbcConnection::FileReplaced), is closed (once the last query on it is
  // gone).
  std::shared_ptr<OdbcConnection> Borrow(const Key& key);
  // Keeps an open connection, made for `key`, for the requests that follow;
  // it becomes the one in use and the most recently used. Its SQLite file
  // is watched from now on (OdbcConnection::WatchDatabaseFile).
  void Keep(const Key& key, std::shared_ptr<OdbcConnection> connection);
  // Forgets the connection in use (it closes once the last query on it is
  // gone): the next request of its login opens a new one.
  void DropInUse();
  // Forgets every connection (the data sources or the password may have
  // changed).
  void Clear();
  // Stops the statements running on the connection in use.
  void CancelInUse() const;
  // How many connections are kept.
  std::size_t Size() const;

private:
  struct Kept {
    Key key;
    std::shared_ptr<OdbcConnection> connection;
  };

  std::size_t capacity_;
  mutable std::mutex mutex_;
  // Most recently used first.
  std::list<Kept> open_;
  std::shared_ptr<OdbcConnection> inUse_;
};
