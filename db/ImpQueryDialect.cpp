#include "db/ImpQuery.h"

#include "db/DBError.h"
#include "model/DateValue.h"
#include "model/TypeName.h"
#include "model/funciones.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <typeinfo>

namespace {

constexpr double kMsPorDia = 86400000.0;
// Far enough out for any date; keeps the millisecond count within 64 bits.
constexpr double kLimiteDias = 1e11;
constexpr std::size_t kDecimalesAccess = 10;

struct FechaHora {
  int anio = 0, mes = 0, dia = 0;
  int hora = 0, minuto = 0, segundo = 0;
};

// A date value taken to the nearest millisecond: a time that rounds up to
// midnight moves to the next day (the next one away from day 0 for a
// negative value, whose fraction counts as its time).
FechaHora Descompuesta(double f) {
  const double ms = std::round(std::min(std::fabs(f), kLimiteDias) * kMsPorDia);
  const auto total = static_cast<int64_t>(ms);
  const int64_t dias = total / static_cast<int64_t>(kMsPorDia);
  const auto enElDia = static_cast<int>(total % static_cast<int64_t>(kMsPorDia)) / 1000;
  FechaHora t;
  DecodeDateValue(static_cast<double>(f < 0 ? -dias : dias), t.anio, t.mes, t.dia);
  t.hora = enElDia / 3600;
  t.minuto = enElDia / 60 % 60;
  t.segundo = enElDia % 60;
  return t;
}

std::string Hora(const FechaHora& t) {
  char texto[16];
  std::snprintf(texto, sizeof texto, " %02d:%02d:%02d", t.hora, t.minuto, t.segundo);
  return texto;
}

std::string MesDiaAnio(const FechaHora& t) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d/%02d/%04d", t.mes, t.dia, t.anio);
  return texto;
}

std::string DiaMesAnioCorto(const FechaHora& t) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%02d/%02d/%02d", t.dia, t.mes, (t.anio % 100 + 100) % 100);
  return texto;
}

std::string AnioMesDia(const FechaHora& t) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02d", t.anio, t.mes, t.dia);
  return texto;
}

// `f` (finite) with exactly ten decimals and "." whatever the locale. The
// rounding works on the shortest decimal text that reads back as `f`, so
// that a value written as 1.00000000005 rounds up as its digits say, and a
// tie goes away from zero.
std::string DiezDecimales(double f) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(f), std::chars_format::fixed);
  const std::string texto(buffer, result.ptr);
  const std::size_t punto = texto.find('.');
  std::string decimales = punto == std::string::npos ? std::string() : texto.substr(punto + 1);
  const bool sube = decimales.size() > kDecimalesAccess && decimales[kDecimalesAccess] >= '5';
  decimales.resize(kDecimalesAccess, '0');
  // All digits in one run, so that a carry can pass from the decimals into the whole part.
  std::string digitos = texto.substr(0, punto) + decimales;
  if (sube) {
    std::size_t i = digitos.size();
    while (i > 0 && digitos[i - 1] == '9') digitos[--i] = '0';
    if (i == 0)
      digitos.insert(digitos.begin(), '1');
    else
      ++digitos[i - 1];
  }
  const bool cero = digitos.find_first_not_of('0') == std::string::npos;
  const std::size_t corte = digitos.size() - kDecimalesAccess;
  return (f < 0 && !cero ? "-" : "") + digitos.substr(0, corte) + "." + digitos.substr(corte);
}

// "Error: " + the class name and message of the exception being handled;
// call only inside a catch block.
std::string LineaDeError() {
  const std::type_info* tipo = abi::__cxa_current_exception_type();
  std::string mensaje;
  try {
    throw;
  } catch (const std::exception& error) {
    mensaje = error.what();
  } catch (...) {
  }
  return "Error: " + (tipo ? ReadableTypeName(tipo->name()) : std::string("unknown")) + " " + mensaje;
}

std::filesystem::path CarpetaDeLog(const std::string& carpeta) {
  if (!carpeta.empty()) return carpeta;
  return std::filesystem::temp_directory_path();
}

}  // namespace

std::string TImpQuery::fecha_sql(double f) const {
  if (!std::isfinite(f)) return {};
  if (TDriver == "ACCESS") return DiezDecimales(f);
  const bool conHora = f != std::trunc(f);
  const FechaHora t = Descompuesta(f);
  if (TDriver == "INTERBASE" || TDriver == "SQLSERVER") return "'" + MesDiaAnio(t) + (conHora ? Hora(t) : "") + "'";
  if (TDriver == "ORACLE") return "'" + DiaMesAnioCorto(t) + (conHora ? Hora(t) : "") + "'";
  if (TDriver == "SYBASE" || TDriver == "MYSQL") return "'" + AnioMesDia(t) + Hora(t) + "'";
  return {};
}

std::string TImpQuery::bool_sql(bool valor) const {
  if (TDriver == "INTERBASE" || TDriver == "SQLSERVER" || TDriver == "ORACLE" || TDriver == "MYSQL")
    return valor ? "'T'" : "'F'";
  if (TDriver == "DEFAULT") return valor ? "TRUE" : "FALSE";
  if (TDriver == "ACCESS") return valor ? "-1" : "0";
  return {};
}

std::string TImpQuery::DoubleDef() const { return TDriver == "ACCESS" ? "DOUBLE" : "DOUBLE PRECISION"; }

std::string TImpQuery::porcentaje() const { return "%"; }

double TImpQuery::strYYYYMMDDtodate(const std::string& s) const { return ::strYYYYMMDDtodate(s); }

bool TImpQuery::verificar_campo(const std::string& campo, const std::string& tabla, TFieldType Tipo_dato,
                                int32_t largo) {
  std::string tipo;
  switch (Tipo_dato) {
    case TFieldType::ftString:
      tipo = "varchar(" + std::to_string(largo) + ")";
      break;
    case TFieldType::ftInteger:
      tipo = "integer";
      break;
    case TFieldType::ftFloat:
      tipo = DoubleDef();
      break;
    case TFieldType::ftDateTime:
      tipo = "date";
      break;
    default:
      return false;
  }
  SetActive(false);
  sql_.Clear();
  sql_.Add("alter table " + tabla + " add " + campo + " " + tipo);
  try {
    ExecSQL();
    return true;
  } catch (...) {
    const std::string secreto = connection_ ? connection_->Secret() : std::string();
    const TStringList lineas{HideSecret("Query: " + sql_.Text(), secreto), HideSecret(LineaDeError(), secreto)};
    try {
      lineas.SaveToFile((CarpetaDeLog(CarpetaLog) / "verificoCampoLog.txt").string());
    } catch (...) {
      // The log is a courtesy: the caller already has its answer.
    }
    return false;
  }
}
