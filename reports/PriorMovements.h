#pragma once

#include "db/ImpQuery.h"
#include "db/OdbcConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TReportKind;

// One row of a report's statement of the movements before its range: a
// deposit's entries ("ENT") or exits ("SAL") from the first day up to the
// day before the range, with the deposit's enclosure.
struct TPriorSum {
  int32_t deposito = 0;
  std::string tipo;
  int32_t recinto = 0;
  double bultos = 0;
  double peso = 0;
  int32_t boxes = 0;
  int32_t teus = 0;
};

// The movements before a report's range without reading the history again
// on every request: a process that serves one request after another reads
// the history once, summed per deposit, day and type, and answers the rows
// of the statement of the movements before the range from running totals,
// for as long as the data version of the connection (DataVersion.h) stays
// the same. It reads the history again when the version changes or the
// request runs on another connection.
//
// Its answer equals the statement's only where the database's own sums do
// not depend on the order in which they add: every weight before the day
// asked for is a whole number and the magnitudes stay below 2^53, so that
// floating-point sums are exact; containers and TEUs are integers. Where
// that does not hold for a deposit the request asks for, or the engine has
// no data version, or a date is not of the form "yyyyMMdd", it answers
// nothing and the report runs its statement.
//
// Use on the request's thread only, inside the request's read snapshot
// (TReadSnapshot), after the snapshot's first statement that reads.
class TPriorMovements {
public:
  // The rows of `kind`'s statement for the deposits `codigos` and the days
  // before `desde`, ordered by deposit, type and enclosure; nothing when they
  // cannot be had exactly (see above). May run statements on `cons`.
  std::optional<std::vector<TPriorSum>> Rows(TImpQuery& cons, const TReportKind& kind,
                                             const std::vector<int32_t>& codigos, const std::string& desde);

  // How many times the history was read, and how many requests were
  // answered.
  int Readings() const { return readings_; }
  int Answers() const { return answers_; }

private:
  // The running totals of one deposit and type up to the end of a day
  // (yyyyMMdd as a number).
  struct Running {
    int32_t fecha = 0;
    double bultos = 0;
    int64_t peso = 0;
    double magnitud = 0;
    bool exacto = true;
    int64_t boxes = 0;
    int64_t teus = 0;
    int64_t mayorDia = 0;
  };
  // A deposit's row of the deposit table.
  struct Deposit {
    int32_t recinto = 0;
    bool deToneladas = false;
  };
  using History = std::map<std::pair<int32_t, std::string>, std::vector<Running>>;

  void Refresh(TImpQuery& cons, const std::string& version);
  const History& HistoryOf(TImpQuery& cons, const TReportKind& kind);

  std::weak_ptr<const OdbcConnection> connection_;
  std::string version_;
  std::map<int32_t, std::vector<Deposit>> depositos_;
  bool depositosLeidos_ = false;
  std::map<const TReportKind*, History> historias_;
  bool fechasValidas_ = true;
  int readings_ = 0;
  int answers_ = 0;
};
