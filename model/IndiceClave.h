#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The lookup aid of a collection whose items carry a key fixed when the item
// is made (`Clave` points to that const member). It answers what a scan from
// index 0 answers, the first item with the key, duplicates included: short
// collections are scanned, longer ones use a table of the first position of
// every key, kept up to date on appends and rebuilt after any other change.
template <class Item, auto Clave>
class TIndiceClave {
public:
  using Key = std::remove_cvref_t<decltype(std::declval<const Item&>().*Clave)>;
  using Items = std::vector<std::unique_ptr<Item>>;

  TIndiceClave() = default;
  TIndiceClave(TIndiceClave&& otro) noexcept
      : primeras_(std::move(otro.primeras_)), valido_(std::exchange(otro.valido_, false)) {
    otro.primeras_.clear();
  }
  TIndiceClave& operator=(TIndiceClave&& otro) noexcept {
    primeras_ = std::move(otro.primeras_);
    valido_ = std::exchange(otro.valido_, false);
    otro.primeras_.clear();
    return *this;
  }

  // Index of the first item of `items` whose key equals `clave`, or -1.
  int buscar(const Items& items, const Key& clave) {
    if (items.size() < kLargoMinimo) {
      for (std::size_t i = 0; i < items.size(); ++i)
        if ((*items[i]).*Clave == clave) return static_cast<int>(i);
      return -1;
    }
    if (!valido_) reconstruir(items);
    const auto hallado = primeras_.find(clave);
    return hallado == primeras_.end() ? -1 : hallado->second;
  }

  void anexado(const Items& items) {
    if (valido_) primeras_.try_emplace((*items.back()).*Clave, static_cast<int>(items.size() - 1));
  }

  void reordenado() {
    valido_ = false;
    primeras_.clear();
  }

private:
  // Below this many items a scan costs less than hashing the key.
  static constexpr std::size_t kLargoMinimo = 8;

  void reconstruir(const Items& items) {
    primeras_.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
      primeras_.try_emplace((*items[i]).*Clave, static_cast<int>(i));
    valido_ = true;
  }

  std::unordered_map<Key, int> primeras_;
  bool valido_ = false;
};
