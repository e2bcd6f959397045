#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A SQLite database file, open for writing, created when missing. Every
// failure throws std::runtime_error with SQLite's message.
class SqliteDatabase {
 public:
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs statements that return no rows; several may be given, separated by ";".
  void Execute(const std::string& sql);

  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared statement that writes rows; it must not outlive its database.
class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& database, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binds the values to the statement's parameters in order, runs it to its
  // end and makes it ready for the next run.
  template <typename... Values>
  void Run(const Values&... values) {
    int index = 0;
    (Bind(++index, values), ...);
    Step();
  }

 private:
  void Bind(int index, int value);
  void Bind(int index, long long value);
  void Bind(int index, double value);
  void Bind(int index, const std::string& value);
  void Step();

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};
