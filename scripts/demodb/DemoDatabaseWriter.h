#pragma once

#include "Catalogue.h"
#include "DepositStock.h"
#include "Movimiento.h"
#include "Sqlite.h"

// Writes the rows of the report database, each table through one prepared
// statement; the caller holds the transaction. Movements get their
// codigo_Mov in the order they are written, from 1. A text longer than its
// column's declared size (in bytes) throws std::length_error.
class DemoDatabaseWriter {
 public:
  explicit DemoDatabaseWriter(SqliteDatabase& database);

  void Write(const Aduana& aduana);
  void Write(const Deposito& deposito);
  // The stored opening balance of a deposit, its weight in tonnes.
  void WriteSaldo(int deposito, const DepositStock& stock);
  void Write(const Movimiento& movimiento);

  long long Movimientos() const { return nextCodigo_ - 1; }
  long long Contenedores() const { return contenedores_; }

 private:
  SqliteStatement aduana_;
  SqliteStatement deposito_;
  SqliteStatement saldo_;
  SqliteStatement movimiento_;
  SqliteStatement contenedor_;
  SqliteStatement toneladas_;
  long long nextCodigo_ = 1;
  long long contenedores_ = 0;
};
