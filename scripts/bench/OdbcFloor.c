/* wsxml_odbc_floor: the least a program can do to run a list of statements
 * over ODBC. It connects to a data source, runs the statements of a file one
 * after the other in one transaction (as the service reads a report), fetches
 * every row and every column of their results as text (SQLGetData), and
 * prints nothing but counts. scripts/bench.sh runs it beside the service to
 * tell what the database and its driver cost and what is left to the
 * service's own code.
 *
 *   wsxml_odbc_floor --dsn NAME [--user NAME] [--password-file FILE]
 *                    (--statements FILE | --select1)
 *
 * The statements file holds statements each followed by a line holding
 * only ";" (the same file feeds the sqlite3 shell and psql). --select1 runs
 * "select 1" instead: the cost of connecting and of one round trip. The
 * password is read from the first line of FILE and never printed. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Usage(void) {
  fputs("usage: wsxml_odbc_floor --dsn NAME [--user NAME] [--password-file FILE] (--statements FILE | --select1)\n",
        stderr);
  exit(2);
}

/* Prints the diagnostics of a failed call and ends the program. */
static void Fail(const char* what, SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = "";
  SQLCHAR message[1024] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  fprintf(stderr, "wsxml_odbc_floor: %s failed", what);
  if (handle != SQL_NULL_HANDLE &&
      SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
    fprintf(stderr, ": [%s] %s", (const char*)state, (const char*)message);
  fputc('\n', stderr);
  exit(1);
}

static void Check(SQLRETURN rc, const char* what, SQLSMALLINT type, SQLHANDLE handle) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(what, type, handle);
}

/* The whole file, NUL-terminated; ends the program when it cannot be read. */
static char* ReadFile(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    fprintf(stderr, "wsxml_odbc_floor: cannot open %s\n", path);
    exit(1);
  }
  size_t size = 0, capacity = 65536;
  char* text = malloc(capacity);
  size_t got;
  while (text != NULL && (got = fread(text + size, 1, capacity - size - 1, file)) > 0) {
    size += got;
    if (size + 1 == capacity) {
      char* larger = realloc(text, capacity *= 2);
      if (larger == NULL) free(text);
      text = larger;
    }
  }
  fclose(file);
  if (text == NULL) {
    fputs("wsxml_odbc_floor: out of memory\n", stderr);
    exit(1);
  }
  text[size] = '\0';
  return text;
}

struct Counts {
  long statements;
  long rows;
  long values;
  long long bytes;
};

/* Runs one statement and reads every value of its result as text. */
static void Run(SQLHDBC connection, const char* sql, struct Counts* counts) {
  SQLHSTMT stmt = SQL_NULL_HANDLE;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &stmt), "SQLAllocHandle", SQL_HANDLE_DBC, connection);
  Check(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), "a statement", SQL_HANDLE_STMT, stmt);
  ++counts->statements;
  SQLSMALLINT columns = 0;
  Check(SQLNumResultCols(stmt, &columns), "SQLNumResultCols", SQL_HANDLE_STMT, stmt);
  if (columns > 0) {
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
      Check(rc, "SQLFetch", SQL_HANDLE_STMT, stmt);
      ++counts->rows;
      for (SQLUSMALLINT column = 1; column <= (SQLUSMALLINT)columns; ++column) {
        char buffer[4096];
        SQLLEN indicator = 0;
        /* A longer text comes in pieces: SQL_SUCCESS_WITH_INFO until the last. */
        while ((rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) != SQL_NO_DATA) {
          Check(rc, "SQLGetData", SQL_HANDLE_STMT, stmt);
          if (indicator > 0) counts->bytes += indicator < (SQLLEN)sizeof buffer ? indicator : (SQLLEN)sizeof buffer - 1;
          if (rc == SQL_SUCCESS) break;
        }
        ++counts->values;
      }
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Runs the statements of `text`, each ended by a line holding only ";". */
static void RunAll(SQLHDBC connection, char* text, struct Counts* counts) {
  char* start = text;
  char* line = text;
  while (*line != '\0') {
    char* end = strchr(line, '\n');
    char* next = end != NULL ? end + 1 : line + strlen(line);
    size_t length = (size_t)(next - line);
    if (end != NULL && length >= 2 && line[0] == ';' && (line[1] == '\n' || (line[1] == '\r' && line[2] == '\n'))) {
      /* The statement is the text before this line, without its last line end. */
      char* stop = line;
      if (stop > start && stop[-1] == '\n') --stop;
      if (stop > start && stop[-1] == '\r') --stop;
      *stop = '\0';
      if (stop > start) Run(connection, start, counts);
      start = next;
    }
    line = next;
  }
  for (const char* rest = start; *rest != '\0'; ++rest)
    if (*rest != '\n' && *rest != '\r' && *rest != ' ') {
      fputs("wsxml_odbc_floor: the last statement is not followed by a line \";\"\n", stderr);
      exit(1);
    }
}

int main(int argc, char** argv) {
  const char* dsn = NULL;
  const char* user = "";
  const char* passwordFile = NULL;
  const char* statements = NULL;
  int select1 = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--select1") == 0) {
      select1 = 1;
      continue;
    }
    if (i + 1 == argc) Usage();
    if (strcmp(argv[i], "--dsn") == 0)
      dsn = argv[++i];
    else if (strcmp(argv[i], "--user") == 0)
      user = argv[++i];
    else if (strcmp(argv[i], "--password-file") == 0)
      passwordFile = argv[++i];
    else if (strcmp(argv[i], "--statements") == 0)
      statements = argv[++i];
    else
      Usage();
  }
  if (dsn == NULL || (statements == NULL) == !select1) Usage();

  char* password = passwordFile != NULL ? ReadFile(passwordFile) : NULL;
  if (password != NULL) password[strcspn(password, "\r\n")] = '\0';
  char* text = statements != NULL ? ReadFile(statements) : NULL;

  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC connection = SQL_NULL_HANDLE;
  Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "SQLAllocHandle", SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), "SQLSetEnvAttr", SQL_HANDLE_ENV, env);
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &connection), "SQLAllocHandle", SQL_HANDLE_ENV, env);
  Check(SQLConnect(connection, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)user, SQL_NTS,
                   (SQLCHAR*)(password != NULL ? password : ""), SQL_NTS),
        "connecting", SQL_HANDLE_DBC, connection);
  if (password != NULL) {
    memset(password, 0, strlen(password));
    free(password);
  }

  struct Counts counts = {0, 0, 0, 0};
  if (select1) {
    char sql[] = "select 1";
    Run(connection, sql, &counts);
  } else {
    Check(SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), "leaving autocommit",
          SQL_HANDLE_DBC, connection);
    RunAll(connection, text, &counts);
    Check(SQLEndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK), "ending the transaction", SQL_HANDLE_DBC, connection);
    free(text);
  }
  SQLDisconnect(connection);
  SQLFreeHandle(SQL_HANDLE_DBC, connection);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  printf("statements %ld rows %ld values %ld bytes %lld\n", counts.statements, counts.rows, counts.values,
         counts.bytes);
  return 0;
}
