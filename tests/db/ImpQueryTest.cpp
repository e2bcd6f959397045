#include "db/DBError.h"
#include "db/ImpQuery.h"
#include "db/SqlLog.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// A query on a new SQLite data source holding the table `t`.
class ImpQueryTest : public testing::Test {
protected:
  void SetUp() override {
    TDBParameters p;
    p.Alias = sandbox::NewSqliteDataSource();
    p.Tipo = TDBAccess::BDFireDac;
    ASSERT_TRUE(db.Connect(p, "")) << db.LastConnectError();
    query = std::make_unique<TImpQuery>(db);
    Exec({"create table t (codigo integer, nombre varchar(40), peso double precision, fecha varchar(8))"});
    Exec({"insert into t values (1, 'Muelle Peñón', 2500.5, '20180115'),",
          "(2, 'Depósito Ñandú ü', null, '20180201'), (3, null, 10, null)"});
  }

  void Exec(std::initializer_list<std::string> lines) {
    query->SetActive(false);
    query->GetSql().Clear();
    for (const std::string& line : lines) query->GetSql().Add(line);
    query->ExecSQL();
  }

  void Open(std::initializer_list<std::string> lines) {
    query->SetActive(false);
    query->GetSql().Clear();
    for (const std::string& line : lines) query->GetSql().Add(line);
    query->SetActive(true);
  }

  DBConn db;
  std::unique_ptr<TImpQuery> query;
};

TEST_F(ImpQueryTest, ReadsRowsForwardWithFieldsByNameIgnoringCase) {
  Open({"select codigo, nombre, peso, fecha from t order by codigo"});
  ASSERT_FALSE(query->GetEof());
  EXPECT_EQ(query->FieldByName("CODIGO").AsInteger(), 1);
  EXPECT_EQ(query->FieldByName("Nombre").AsString(), "Muelle Peñón");
  EXPECT_DOUBLE_EQ(query->FieldByName("peso").AsFloat(), 2500.5);
  EXPECT_EQ(query->FieldByName("Fecha").AsString(), "20180115");
  EXPECT_EQ(query->GetFields()[0].AsString(), "1");
  query->Next();
  EXPECT_EQ(query->FieldByName("nombre").AsString(), "Depósito Ñandú ü");
  query->Next();
  EXPECT_FALSE(query->GetEof());
  query->Next();
  EXPECT_TRUE(query->GetEof());
}

TEST_F(ImpQueryTest, NullReadsAsEmptyTextOrZero) {
  Open({"select nombre, peso, fecha from t where codigo = 3"});
  ASSERT_FALSE(query->GetEof());
  EXPECT_TRUE(query->FieldByName("nombre").IsNull());
  EXPECT_EQ(query->FieldByName("nombre").AsString(), "");
  EXPECT_EQ(query->FieldByName("fecha").AsInteger(), 0);
  Open({"select peso from t where codigo = 2"});
  EXPECT_EQ(query->FieldByName("peso").AsFloat(), 0.0);
  EXPECT_EQ(query->FieldByName("peso").AsInteger(), 0);
  EXPECT_EQ(query->FieldByName("peso").AsString(), "");
}

TEST_F(ImpQueryTest, ValuesConvertBetweenTextAndNumbers) {
  Open({"select count(*) as n, sum(peso) as total, '42' as texto, '2.5' as decimal, 7.25 as real from t"});
  EXPECT_EQ(query->FieldByName("n").AsString(), "3");
  EXPECT_DOUBLE_EQ(query->FieldByName("total").AsFloat(), 2510.5);
  EXPECT_EQ(query->FieldByName("texto").AsInteger(), 42);
  EXPECT_DOUBLE_EQ(query->FieldByName("decimal").AsFloat(), 2.5);
  EXPECT_EQ(query->FieldByName("real").AsString(), "7.25");
  Open({"select 'abc' as texto"});
  EXPECT_THROW(query->FieldByName("texto").AsInteger(), EDBError);
}

TEST_F(ImpQueryTest, EmptyResultIsAtEofAtOnce) {
  Open({"select * from t where codigo > 100"});
  EXPECT_TRUE(query->GetActive());
  EXPECT_TRUE(query->GetEof());
  query->Next();
  EXPECT_TRUE(query->GetEof());
}

TEST_F(ImpQueryTest, UnknownFieldRaisesAnErrorNamingIt) {
  Open({"select codigo from t"});
  try {
    query->FieldByName("recintocod");
    FAIL() << "no error";
  } catch (const EDBError& error) {
    EXPECT_NE(std::string(error.what()).find("recintocod"), std::string::npos);
  }
}

TEST_F(ImpQueryTest, DbfEngineLooksUpTheFirstTenCharactersOfAName) {
  Exec({"create table d (codigo_dep integer)"});
  Exec({"insert into d values (7)"});
  query->SetDriver("DBF");
  Open({"select codigo_dep from d"});
  EXPECT_EQ(query->FieldName("codigo_deposito"), "codigo_dep");
  EXPECT_EQ(query->FieldByName("codigo_deposito").AsInteger(), 7);
}

TEST_F(ImpQueryTest, FieldNamesInColumnOrder) {
  Open({"select fecha, codigo as Code from t"});
  TStringList names{"stale"};
  query->GetFieldNames(names);
  EXPECT_EQ(names, (TStringList{"fecha", "Code"}));
}

TEST_F(ImpQueryTest, RecordCountRunsTheCountStatement) {
  Open({"select *  from t", "where codigo>1"});
  EXPECT_EQ(query->GetRecordCount(), 2);
  EXPECT_FALSE(query->GetEof());
  EXPECT_EQ(query->FieldByName("codigo").AsInteger(), 2);
}

TEST_F(ImpQueryTest, RecordCountWithoutSpaceBeforeFromCountsTheWholeTextAndFails) {
  Open({"select *", "from t"});
  EXPECT_THROW(query->GetRecordCount(), EDBError);
}

TEST_F(ImpQueryTest, ParametersReplaceMarkersWhenOpeningAndAreEmptiedWhenClosing) {
  query->SetActive(false);
  query->GetSql().Clear();
  query->GetSql().Add("select codigo from t where fecha = :FECHA");
  query->GetParameters().Add("fecha='20180201'");
  query->SetActive(true);
  EXPECT_EQ(query->GetSql()[0], "select codigo from t where fecha = '20180201'");
  EXPECT_EQ(query->FieldByName("codigo").AsInteger(), 2);
  query->SetActive(false);
  EXPECT_EQ(query->GetParameters().Count(), 0u);
}

TEST_F(ImpQueryTest, SetQueryWithTheSameTextKeepsTheStatementOpen) {
  Open({"select codigo from t order by codigo"});
  query->Next();
  query->SetQuery(TStringList{"select codigo from t order by codigo"});
  EXPECT_TRUE(query->GetActive());
  EXPECT_EQ(query->FieldByName("codigo").AsInteger(), 2);
  query->SetQuery(TStringList{"select nombre from t"});
  EXPECT_FALSE(query->GetActive());
  EXPECT_EQ(query->GetSql(), TStringList{"select nombre from t"});
}

TEST_F(ImpQueryTest, ExecSqlWritesTheLogOnlyWhenAsked) {
  LogsQuerys().Clear();
  Exec({"update t set peso = 1 where codigo = 3"});
  EXPECT_EQ(LogsQuerys().Count(), 0u);
  query->log = true;
  Exec({"delete from t where codigo = 3"});
  ASSERT_EQ(LogsQuerys().Count(), 2u);
  EXPECT_EQ(LogsQuerys()[1], "delete from t where codigo = 3\r\n");
  LogsQuerys().Clear();
}

TEST_F(ImpQueryTest, RefusedStatementRaisesWithTheDriversDiagnostic) {
  try {
    Open({"select * from no_such_table"});
    FAIL() << "no error";
  } catch (const EDBError& error) {
    EXPECT_NE(std::string(error.what()).find("no_such_table"), std::string::npos) << error.what();
    EXPECT_FALSE(error.SqlState().empty());
  }
}

TEST_F(ImpQueryTest, StatementWithoutResultCannotBeOpened) {
  EXPECT_THROW(Open({"update t set peso = 0"}), EDBError);
  EXPECT_FALSE(query->GetActive());
}

TEST_F(ImpQueryTest, ReadsEveryRowOfResultsLargerThanOneBlock) {
  Exec({"create table n (i integer, s varchar(12))"});
  Exec({"with recursive c(i) as (select 1 union all select i + 1 from c where i < 5000)",
        "insert into n select i, 'fila ' || i from c"});
  Open({"select i, s from n order by i"});
  int expected = 1;
  for (; !query->GetEof(); query->Next(), ++expected) {
    ASSERT_EQ(query->FieldByName("i").AsInteger(), expected);
    ASSERT_EQ(query->FieldByName("s").AsString(), "fila " + std::to_string(expected));
  }
  EXPECT_EQ(expected, 5001);
}

TEST_F(ImpQueryTest, LongTextColumnsArriveWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "ñá";
  Exec({"create table l (codigo integer, notas text)"});
  Exec({"insert into l values (1, '" + text + "'), (2, null)"});
  Open({"select codigo, notas from l order by codigo"});
  EXPECT_EQ(query->FieldByName("notas").AsString(), text);
  query->Next();
  EXPECT_EQ(query->FieldByName("codigo").AsInteger(), 2);
  EXPECT_TRUE(query->FieldByName("notas").IsNull());
  query->Next();
  EXPECT_TRUE(query->GetEof());
}

TEST_F(ImpQueryTest, TextLongerThanItsDeclaredTypeIsAnErrorNotATruncation) {
  Exec({"create table s (corto varchar(4))"});
  Exec({"insert into s values ('abcdefgh')"});
  EXPECT_THROW(Open({"select corto from s"}), EDBError);
}

TEST(ImpQueryWithoutConnectionTest, OperationsThatNeedTheDatabaseRaise) {
  DBConn unconnected;
  TImpQuery query(unconnected);
  query.GetSql().Add("select 1");
  EXPECT_TRUE(query.GetEof());
  EXPECT_FALSE(query.GetActive());
  EXPECT_THROW(query.SetActive(true), EDBError);
  EXPECT_THROW(query.ExecSQL(), EDBError);
}

}  // namespace
