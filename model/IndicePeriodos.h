#pragma once

#include <memory>
#include <string>
#include <vector>

struct TPeriodo;

// The lookup aid of a collection of periods. While the periods are in order
// (each non-empty and wholly before the next, comparing "yyyyMMdd" texts) a
// day is found by binary search; otherwise by a scan from index 0. Either
// way the answer is the first period that holds the day.
class TIndicePeriodos {
public:
  using Items = std::vector<std::unique_ptr<TPeriodo>>;

  // Index of the first period of `items` with desde <= fecha <= hasta, or -1.
  int buscar(const Items& items, const std::string& fecha);

  void anexado(const Items& items);
  void reordenado() { orden_ = Orden::kDesconocido; }

private:
  enum class Orden { kEnOrden, kDesordenado, kDesconocido };
  Orden orden_ = Orden::kEnOrden;
};
