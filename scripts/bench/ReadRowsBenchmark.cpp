// Reads every row of the tonnage table of the data source named by
// WSXML_BENCH_DSN, once through the query object (rows fetched into bound
// columns: in blocks where the driver can read a value again inside one,
// as psqlODBC can, one row per fetch where it cannot, as SQLite's driver)
// and once with a plain ODBC loop that fetches row by row and asks the
// driver for every field (SQLGetData), the way a naive reader would. Both
// read the same six fields of every row.
#include "db/DBConn.h"
#include "db/ImpQuery.h"
#include "db/OdbcHandle.h"
#include "db/ProcessLocale.h"
#include "db/WideText.h"

#include <benchmark/benchmark.h>
#include <sqlext.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

const char* const kStatement =
    "select deposito_mov, fecha_mov, tipo_mov, operacion_ingreso, bultos, peso_bruto from toneladasidx";

std::string DataSource() {
  const char* name = std::getenv("WSXML_BENCH_DSN");
  if (name == nullptr || *name == '\0') throw std::runtime_error("set WSXML_BENCH_DSN to the data source to read");
  return name;
}

void QueryObject(benchmark::State& state) {
  DBConn db;
  TDBParameters p;
  p.Alias = DataSource();
  p.Tipo = TDBAccess::BDFireDac;
  if (!db.Connect(p, "")) throw std::runtime_error(db.LastConnectError());
  TImpQuery query(db);
  int64_t rows = 0;
  for (auto _ : state) {
    query.SetActive(false);
    query.GetSql().Clear();
    query.GetSql().Add(kStatement);
    query.SetActive(true);
    double sum = 0;
    for (; !query.GetEof(); query.Next(), ++rows) {
      sum += query.FieldByName("deposito_mov").AsInteger();
      benchmark::DoNotOptimize(query.FieldByName("fecha_mov").AsString());
      benchmark::DoNotOptimize(query.FieldByName("tipo_mov").AsString());
      benchmark::DoNotOptimize(query.FieldByName("operacion_ingreso").AsString());
      sum += query.FieldByName("bultos").AsFloat();
      sum += query.FieldByName("peso_bruto").AsFloat();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(rows);
}

void FieldByFieldOdbc(benchmark::State& state) {
  OdbcConnection connection;
  connection.Open(DataSource(), "", "");
  int64_t rows = 0;
  for (auto _ : state) {
    SQLHSTMT stmt = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt);
    OdbcHandle owned(SQL_HANDLE_STMT, stmt);
    SqlWideString text = ToSqlWide(kStatement);
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, text.data(), static_cast<SQLINTEGER>(text.size()))))
      throw std::runtime_error("the statement failed");
    double sum = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      SQLBIGINT code = 0;
      SQLDOUBLE number = 0;
      SQLWCHAR buffer[64];
      SQLLEN indicator = 0;
      SQLGetData(stmt, 1, SQL_C_SBIGINT, &code, 0, &indicator);
      sum += static_cast<double>(code);
      for (SQLUSMALLINT column = 2; column <= 4; ++column) {
        SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        benchmark::DoNotOptimize(FromSqlWide(buffer));
      }
      for (SQLUSMALLINT column = 5; column <= 6; ++column) {
        SQLGetData(stmt, column, SQL_C_DOUBLE, &number, 0, &indicator);
        sum += number;
      }
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(rows);
}

BENCHMARK(QueryObject)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FieldByFieldOdbc)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // As the service's main does, while the process has one thread.
  UseUtf8ForNarrowDrivers();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
