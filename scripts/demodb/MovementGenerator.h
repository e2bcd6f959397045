#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "DepositStock.h"
#include "Movimiento.h"
#include "SeededRandom.h"

// Invents the daily movements of the catalogue's deposits. Each deposit's
// stock drifts around a level that suits its size: the fuller it is, the
// likelier an exit, and no exit takes more than the stock holds (as the
// reports count it, see DepositStock). Weights are whole kilograms, so the
// stock is kept exactly.
class MovementGenerator {
 public:
  using Sink = std::function<void(const Movimiento&)>;

  // Draws every deposit's stock at the start of the first day; `actividad`
  // multiplies the deposits' movements per working day. The deposits must
  // outlive the generator.
  MovementGenerator(const std::vector<Deposito>& depositos, double actividad, SeededRandom& random);

  // Every deposit's stock at the start of the first day, in catalogue order:
  // empty for a deposit without a stored balance.
  const std::vector<DepositStock>& OpeningStocks() const { return opening_; }

  // Gives the sink the movements of one day, deposit by deposit in
  // catalogue order. Days must come in order.
  void Day(std::chrono::sys_days day, const Sink& sink);

 private:
  struct State {
    const Deposito* deposito;
    double nivelCajas;   // containers it tends to hold
    double nivelPesoKg;  // weight it tends to hold
    DepositStock stock;
  };

  // The cargo of one movement.
  enum class Forma { Contenedores, Suelta, Granel };

  int MovementsOn(const State& state, std::chrono::sys_days day);
  Forma ChooseForma(const State& state);
  bool ChoosesExit(const State& state, Forma forma);
  Movimiento Entry(Forma forma);
  // An exit within the stock, or false when the stock cannot give one.
  bool Exit(const State& state, Forma forma, Movimiento& movimiento);
  std::string KindOfOperation();

  double actividad_;
  SeededRandom& random_;
  std::vector<State> states_;
  std::vector<DepositStock> opening_;
};
