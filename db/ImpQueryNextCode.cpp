#include "db/ImpQuery.h"

#include "db/DBError.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <string>

namespace {

// Refused inserts the next-code loop takes before it gives up: enough for
// any race between reservers, few enough that an insert that can never
// succeed ends soon.
constexpr int kIntentos = 100;

// The statements are driven on the dataset itself, with the query's own
// statement lines as their text: no marker replacement and no log.
class Reservador {
public:
  Reservador(OdbcCursor& dataset, TStringList& sql, const std::string& tabla, const std::string& clave)
      : dataset_(dataset), sql_(sql), tabla_(tabla), clave_(clave) {}

  // Closes the dataset and empties the statement lines.
  void Reset() {
    dataset_.Close();
    sql_.Clear();
  }

  int64_t Maximo() {
    Reset();
    sql_.Add("SELECT MAX(" + clave_ + ") AS MaxCodigo From " + tabla_);
    dataset_.Open(sql_.Text());
    return dataset_.Eof() ? 0 : dataset_.Fields().FieldByName("MaxCodigo").AsLargeInt();
  }

  void Inserto(int32_t codigo) {
    Reset();
    sql_.Add("INSERT INTO " + tabla_ + " (" + clave_ + ") Values (");
    sql_.Add(std::to_string(codigo) + ")");
    dataset_.Execute(sql_.Text());
  }

  void Borro(int32_t codigo) {
    Reset();
    sql_.Add("delete from " + tabla_);
    sql_.Add("where " + clave_ + " = " + std::to_string(codigo));
    dataset_.Execute(sql_.Text());
  }

private:
  OdbcCursor& dataset_;
  TStringList& sql_;
  const std::string& tabla_;
  const std::string& clave_;
};

int32_t ProximoLibre(Reservador& reservador, const std::string& tabla) {
  EDBError ultimo("");
  for (int intento = 0; intento < kIntentos; ++intento) {
    const int64_t maximo = reservador.Maximo();
    if (maximo < std::numeric_limits<int32_t>::min() || maximo >= std::numeric_limits<int32_t>::max())
      throw EDBError("No next code fits in 32 bits: the largest code in " + tabla + " is " + std::to_string(maximo));
    const auto vCodigo = static_cast<int32_t>(maximo + 1);
    try {
      reservador.Inserto(vCodigo);
      return vCodigo;
    } catch (const EDBError& error) {
      ultimo = error;
    } catch (const std::exception& error) {
      ultimo = EDBError(error.what());
    }
  }
  throw EDBError("No code could be reserved in " + tabla + " after " + std::to_string(kIntentos) +
                     " refused inserts; the last one: " + ultimo.what(),
                 ultimo.SqlState(), ultimo.NativeCode());
}

// Delete and insert commit together, so that a refused insert leaves the
// old rows in place. Inside a transaction of the caller's they join it and
// the caller commits or rolls back.
void Reemplazo(Reservador& reservador, OdbcConnection& conexion, int32_t codigo) {
  const bool propia = conexion.AutoCommit();
  if (propia) conexion.SetAutoCommit(false);
  try {
    reservador.Borro(codigo);
    reservador.Inserto(codigo);
    if (propia) conexion.Commit();
  } catch (...) {
    if (propia) {
      try {
        conexion.Rollback();
        conexion.SetAutoCommit(true);
      } catch (const EDBError&) {
        // The first error is the one the caller needs to see.
      }
    }
    throw;
  }
  if (propia) conexion.SetAutoCommit(true);
  reservador.Reset();
}

}  // namespace

int32_t TImpQuery::ProximoCodigo(const std::string& Tabla, int32_t ValorID, const std::string& nombre_clave) {
  return ProximoCodigoNombre(Tabla, nombre_clave, ValorID);
}

int32_t TImpQuery::ProximoCodigoNombre(const std::string& Tabla, const std::string& campo, int32_t ValorID) {
  Reservador reservador(GetDataset(), sql_, Tabla, campo);
  if (ValorID == 0) return ProximoLibre(reservador, Tabla);
  Reemplazo(reservador, *connection_, ValorID);
  return ValorID;
}
