#include "Schema.h"

#include <string>

#include "Sqlite.h"

namespace {

std::string Varchar(int size) { return "varchar(" + std::to_string(size) + ")"; }

}  // namespace

void CreateTables(SqliteDatabase& database) {
  const std::string descripcion = Varchar(kDescripcionSize);
  const std::string movimiento = "deposito_mov integer, fecha_mov " + Varchar(kFechaSize) + ", tipo_mov " +
                                 Varchar(kTipoSize) + ", operacion_ingreso " + Varchar(kOperacionSize);
  database.Execute("create table aduanas (codigo integer primary key, descripcion " + descripcion + ")");
  database.Execute("create table depositos (codigodep integer primary key, codigoad integer, descripcion " +
                   descripcion +
                   ", contenedores integer, toneladas integer, mostrar integer, portuario integer)");
  database.Execute("create table Fila_Movimiento (codigo_Mov integer primary key, " + movimiento + ")");
  database.Execute("create table Fila_Contenedor (codigo_Mov integer, teus integer)");
  database.Execute("create table toneladasidx (" + movimiento +
                   ", bultos double precision, peso_bruto double precision)");
  database.Execute(
      "create table SaldosInicialesCalc (deposito_mov integer primary key, peso_bruto double precision, "
      "contenedores integer, teus integer)");
}

void CreateIndexes(SqliteDatabase& database) {
  // Covering indexes: each holds every column that the report statements
  // read of its table, so the engine reads the rows of a deposit and date
  // range from the index alone. Plain SQL that PostgreSQL runs too
  // (scripts/load.sh copies them); Fila_Movimiento's lists codigo_Mov,
  // which SQLite's index holds anyway and PostgreSQL's needs.
  database.Execute(
      "create index Fila_Movimiento_deposito_fecha on Fila_Movimiento "
      "(deposito_mov, fecha_mov, tipo_mov, operacion_ingreso, codigo_Mov)");
  database.Execute("create index Fila_Contenedor_movimiento on Fila_Contenedor (codigo_Mov, teus)");
  database.Execute(
      "create index toneladasidx_deposito_fecha on toneladasidx "
      "(deposito_mov, fecha_mov, tipo_mov, operacion_ingreso, bultos, peso_bruto)");
  database.Execute("create index depositos_aduana on depositos (codigoad)");
  database.Execute("analyze");
}
