#pragma once

#include "db/DBConn.h"
#include "db/Field.h"
#include "db/OdbcCursor.h"
#include "model/StringList.h"

#include <cstdint>
#include <memory>
#include <string>

// Holds one SQL statement and runs it on a connection: the statement text as
// lines (changeable in place), open, forward-only rows, fields by name, a
// row count asked of the server, execution without result, and quoting of
// text values for the connected engine.
//
// Typical use, once per statement: SetActive(false); GetSql().Clear(); add
// lines (text values through StrQuoted); SetActive(true); while (!GetEof())
// { read fields; Next(); }.
class TImpQuery {
public:
  // A query on the connection of `Db`'s current access kind; the engine
  // name is the connection's TipoMotor.
  explicit TImpQuery(DBConn& Db);
  // A query on a bare connection component of the given kind; the engine
  // name stays empty until SetDriver.
  TImpQuery(TConnectionComponent& Db, TDBAccess tipo);
  ~TImpQuery();
  TImpQuery(const TImpQuery&) = delete;
  TImpQuery& operator=(const TImpQuery&) = delete;

  // The statement text itself: callers clear it and add lines to it. A
  // change takes effect at the next opening.
  TStringList& GetSql() { return sql_; }
  // Replaces the statement text; nothing happens (an open statement stays
  // open) when the text is the same, otherwise the statement is closed first.
  void SetQuery(const TStringList& Value);

  // true: replaces the parameter markers, then opens the statement unless it
  // is open already. false: closes it and empties the parameter list.
  void SetActive(bool Value);
  bool GetActive() const;
  bool GetEof() const;
  void Next();

  // The field of the current row with that name, ignoring case; raises
  // EDBError naming the field when none matches. With the engine "DBF" only
  // the first 10 characters of the name count.
  TField& FieldByName(const std::string& FieldName);
  std::string FieldName(const std::string& Name) const;
  TFields& GetFields();
  void GetFieldNames(TStringList& List);

  // Rows of the statement, counted by the server: "select count(*) " and the
  // text from its first " FROM " on. The count statement runs on a second
  // statement handle of the same connection.
  int32_t GetRecordCount();

  // "name=value" entries whose values replace ":name" markers at the next
  // opening (see Sustituyo_parametros).
  TStringList& GetParameters() { return params_; }

  // Runs the statement text without opening a result; markers are not
  // replaced. Logged with add_log when `log` is true.
  void ExecSQL();
  void Close();
  void Disconnect();

  // `s` as one SQL text literal for the engine. ReplaceQuote turns every
  // double quote, grave accent and single quote into a blank; otherwise
  // single quotes are doubled. btrim trims blanks and control characters
  // unless that leaves nothing. "ACCESS" gets a blank for an empty text and
  // "MYSQL" doubled backslashes.
  std::string StrQuoted(const std::string& s, bool ReplaceQuote, bool btrim) const;

  const std::string& Driver() const { return TDriver; }
  void SetDriver(const std::string& driver) { TDriver = driver; }
  TDBAccess Tipo() const { return Tipo_; }
  DBConn* Database() const { return Database_; }
  // The cursor of the query's access kind; raises EDBError when the kind has
  // no connection to run on.
  OdbcCursor& GetDataset();

  bool log = false;

private:
  std::string CountStatement() const;

  TDBAccess Tipo_;
  std::string TDriver;
  DBConn* Database_ = nullptr;
  TStringList sql_;
  TStringList params_;
  std::unique_ptr<OdbcCursor> dataset_;
  std::unique_ptr<OdbcCursor> recordCount_;
};
