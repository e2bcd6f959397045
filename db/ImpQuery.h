#pragma once

#include "db/DBConn.h"
#include "db/Field.h"
#include "db/FieldType.h"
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
//
// Lifetime: a query shares the ODBC connection it was built on and keeps it
// open for as long as it lives; it never refers to the DBConn or component
// it was built from, which may be destroyed, connected again or
// disconnected before it.
class TImpQuery {
public:
  // A query on the connection of `Db`'s current access kind
  // (Db.Connection()); the engine name is Db's TipoMotor.
  explicit TImpQuery(const DBConn& Db);
  // A query on a bare connection component of the given kind; the engine
  // name stays empty until SetDriver.
  TImpQuery(const TConnectionComponent& Db, TDBAccess tipo);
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
  // Closes the statement, replaces its text with `lines` and opens it.
  void Open(const TStringList& lines);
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
  // The connection every statement of the query runs on, or nullptr when the
  // access kind had none.
  const std::shared_ptr<OdbcConnection>& Connection() const { return connection_; }
  // The cursor of the query's access kind; raises EDBError when the kind has
  // no connection to run on.
  OdbcCursor& GetDataset();

  bool log = false;

  // SQL for the connected engine. Engine names are compared exactly (case
  // included); an engine a helper does not know gets empty text.

  // A literal for a date value (days from 30 December 1899, fraction = time
  // of day), taken to the nearest millisecond and written to the second:
  // INTERBASE, SQLSERVER 'MM/dd/yyyy HH:nn:ss', ORACLE 'DD/MM/YY HH:nn:ss'
  // (both without the time when the value has no fraction); MYSQL, SYBASE
  // always 'yyyy-MM-dd HH:nn:ss'; ACCESS the number with ten decimals, "."
  // and halves away from zero. Empty text for a value that is not finite.
  std::string fecha_sql(double f) const;
  // 'T' and 'F' for INTERBASE, SQLSERVER, ORACLE, MYSQL; -1 and 0 for
  // ACCESS; TRUE and FALSE for DEFAULT.
  std::string bool_sql(bool valor) const;
  // "DOUBLE" for ACCESS, "DOUBLE PRECISION" for every other engine.
  std::string DoubleDef() const;
  // The LIKE wildcard for any run of characters, "%" on every engine.
  std::string porcentaje() const;
  // The free function strYYYYMMDDtodate: 0 when `s` holds no valid date.
  double strYYYYMMDDtodate(const std::string& s) const;
  // Runs "alter table <tabla> add <campo> <type>" through ExecSQL, the type
  // being varchar(largo), integer, DoubleDef() or date for ftString,
  // ftInteger, ftFloat, ftDateTime. Answers false without touching the
  // query for any other type, and false when the database refuses the
  // statement: the statement and the error are then saved (the password of
  // the query's connection hidden) to verificoCampoLog.txt in CarpetaLog,
  // else (when empty) the system's temporary folder; a failure to save is
  // ignored. Names are not quoted.
  // Once run, the query is closed and holds that statement as its text.
  bool verificar_campo(const std::string& campo, const std::string& tabla, TFieldType Tipo_dato, int32_t largo);
  // The folder of verificar_campo's log (the setting WSXML_LOG_DIR).
  std::string CarpetaLog;

  // Next-code allocation: reserves a code of the key column by inserting a
  // row that holds only it. ValorID 0 takes one above the largest code
  // present, retrying on a refused insert (a concurrent reserver took it)
  // up to 100 times, then raising; each insert commits at once unless the
  // caller holds a transaction. Any other ValorID replaces the rows of that
  // code with one such row, in a transaction of its own (or the caller's).
  // Statements run on the dataset directly: no markers, no log; afterwards
  // the query is closed and holds the insert (ValorID 0) or no text. Raises
  // EDBError when the next code would pass 2147483647. Names are not quoted.
  int32_t ProximoCodigo(const std::string& Tabla, int32_t ValorID, const std::string& nombre_clave);
  int32_t ProximoCodigoNombre(const std::string& Tabla, const std::string& campo, int32_t ValorID);

private:
  std::string CountStatement() const;

  TDBAccess Tipo_;
  std::string TDriver;
  std::shared_ptr<OdbcConnection> connection_;
  TStringList sql_;
  TStringList params_;
  std::unique_ptr<OdbcCursor> dataset_;
  std::unique_ptr<OdbcCursor> recordCount_;
};
