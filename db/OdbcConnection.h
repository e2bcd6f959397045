#pragma once

#include <sys/stat.h>

#include "db/OdbcHandle.h"
#include "db/OdbcTimeouts.h"
#include "model/StringList.h"

#include <mutex>
#include <string>
#include <vector>

// One ODBC connection with its own environment. Opening never prompts.
// Errors are EDBError; the password never appears in their text.
//
// A connection is shared: the component of a DBConn, the queries built on it
// and their cursors each hold it through a std::shared_ptr, and it is closed
// when the last of them lets go of it. Whoever made it opens it before
// sharing it; Open and Close are not for a connection that cursors use.
class OdbcConnection {
public:
  OdbcConnection() = default;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection();

  // Connects to the data source `dsn` by name with a user name and password.
  void Open(const std::string& dsn, const std::string& user, const std::string& password);
  // Connects with a full connection text in UTF-8 (no prompt); `secret` is
  // the part of the text that must not appear in an error message.
  void OpenWithConnectionText(const std::string& text, const std::string& secret);
  void Close();
  bool IsOpen() const { return open_; }
  // The password (or the secret part of the connection text) of the last
  // open: text that is logged from this connection hides it.
  const std::string& Secret() const { return secret_; }

  // The limits of the next opening and of every statement on the
  // connection; none until set. A connection that ran out of its login
  // limit raises an error that names the limit.
  void SetTimeouts(const TOdbcTimeouts& timeouts) { timeouts_ = timeouts; }
  const TOdbcTimeouts& Timeouts() const { return timeouts_; }

  // The connection handle; raises EDBError when the connection is not open.
  SQLHDBC Handle() const;
  // The database engine's name as the driver reports it (SQL_DBMS_NAME):
  // "PostgreSQL", "SQLite", "Microsoft SQL Server", ...
  std::string DbmsName() const;
  // The engine's version as the driver reports it (SQL_DBMS_VER), in the
  // form "##.##.#### ..." that ODBC prescribes.
  std::string DbmsVersion() const;

  // Names of the tables the connection sees, of the given comma-separated
  // ODBC table types ("TABLE,VIEW,SYNONYM"), appended to `names` as
  // "schema.table" when the driver reports a schema, else "table".
  void GetTableNames(TStringList& names, const std::string& tableTypes) const;

  // For a connection kept across requests: notes the database file that
  // the open connection reads (SQLite's, by its name, device and inode), so
  // that FileReplaced can tell. Nothing for other engines, nor when the
  // engine cannot name the file now (a writer holds its lock). Raises
  // nothing.
  void WatchDatabaseFile();
  // Whether the watched database file no longer has its name: the file was
  // replaced (renamed over) or removed, and the connection still reads the
  // old one. False when no file is watched.
  bool FileReplaced() const;

  void SetAutoCommit(bool on);
  // Whether each statement commits by itself (no transaction is held open).
  bool AutoCommit() const;
  void Commit();
  void Rollback();

  // What the driver allows of SQLGetData (the SQL_GD_* bits of
  // SQL_GETDATA_EXTENSIONS), asked once per connection; none when the driver
  // does not answer.
  SQLUINTEGER GetDataExtensions() const;

  // Asks the driver to stop every statement of the connection (SQLCancel),
  // from any thread: one that is running then fails with an error, which the
  // thread running it raises as usual. For a request that ran out of time
  // in a process that must carry on. The connection may be in any state
  // afterwards: its owner should close it rather than use it again.
  void CancelStatements() const;
  // The cancel runs without the connection's lock: a cancel that never
  // returns (it cannot reach a frozen server) holds up no other thread.
  //
  // A statement handle of the connection registers while it is allocated,
  // so that CancelStatements reaches it, and unregisters before it is
  // freed. RemoveStatement answers false when a cancel of the statement is
  // still running on another thread: the handle then belongs to the
  // connection, which frees it once the cancel returns, and the caller must
  // not free it.
  void AddStatement(SQLHSTMT statement) const;
  bool RemoveStatement(SQLHSTMT statement) const;

private:
  void Allocate();
  // A text answer of SQLGetInfo; raises EDBError "<what>" when it fails.
  std::string InfoText(SQLUSMALLINT type, const std::string& what) const;
  // Connects with the UTF-8 `text`, handed to the driver manager narrow: it
  // reads it (braces and all) and passes it on to a driver without wide
  // entry points (the SQLite driver) byte for byte. Wide text it narrows,
  // to read it and for such drivers, keeping only the low byte of every
  // letter beyond U+07FF, which turns U+107D into a '}' that ends a braced
  // value and U+103B into a ';' that ends any.
  SQLRETURN DriverConnect(const std::string& text);
  // Marks the connection open, or raises ConnectionError for a failed
  // connect.
  void Connected(SQLRETURN rc, const TTimedCall& call, const std::string& what, const std::string& secret);

  OdbcHandle env_;
  OdbcHandle dbc_;
  bool open_ = false;
  mutable bool getDataExtensionsKnown_ = false;
  mutable SQLUINTEGER getDataExtensions_ = 0;
  std::string secret_;
  TOdbcTimeouts timeouts_;
  // The data source Open connected to.
  std::string dsn_;
  // The watched database file and its identity when it was watched.
  std::string file_;
  dev_t fileDevice_ = 0;
  ino_t fileInode_ = 0;
  struct TRegistered {
    SQLHSTMT handle = SQL_NULL_HANDLE;
    // Cancels of the statement running now.
    int cancels = 0;
    // Unregistered while a cancel ran: freed when the last cancel returns.
    bool released = false;
  };
  mutable std::mutex statementsMutex_;
  mutable std::vector<TRegistered> statements_;
};

// `value` in the braces of an ODBC connection-text attribute ("}" doubled),
// so that no character of it can end the attribute for a reader that takes
// braces: the driver manager, the drivers of Access and Firebird. The SQLite
// driver takes none (see SqliteOdbc.h).
std::string OdbcBraced(const std::string& value);
