#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// An ordered collection that owns its items: insertion order, 0-based
// indexes, and items that keep their address while the collection grows,
// moves or is sorted. `Indice` keeps a lookup aid beside the items; the
// collection tells it of every append and of every other change of order.
template <class Item, class Indice>
class TColeccion {
public:
  TColeccion() = default;
  TColeccion(const TColeccion&) = delete;
  TColeccion& operator=(const TColeccion&) = delete;
  TColeccion(TColeccion&&) noexcept = default;
  TColeccion& operator=(TColeccion&&) noexcept = default;

  int Count() const { return static_cast<int>(items_.size()); }

  // Throws std::out_of_range for an index outside 0 to Count() - 1.
  Item& get_item(int i) { return *items_.at(static_cast<std::size_t>(i)); }
  const Item& get_item(int i) const { return *items_.at(static_cast<std::size_t>(i)); }

  // Appends an item in its initial state: numbers 0, texts empty, flags false.
  Item& add() { return anexar(); }

  // Destroys the item at `i`; the items after it move down by one.
  void Delete(int i) {
    items_.erase(items_.begin() + posicion(i));
    indice_.reordenado();
  }

  // Moves the item at `desde` to index `hasta`, the items between shifting by one.
  void Move(int desde, int hasta) {
    const auto origen = items_.begin() + posicion(desde);
    const auto destino = items_.begin() + posicion(hasta);
    if (origen < destino)
      std::rotate(origen, origen + 1, destino + 1);
    else
      std::rotate(destino, origen, origen + 1);
    indice_.reordenado();
  }

protected:
  using Items = std::vector<std::unique_ptr<Item>>;

  template <class... Args>
  Item& anexar(Args&&... args) {
    items_.push_back(std::make_unique<Item>(std::forward<Args>(args)...));
    indice_.anexado(items_);
    return *items_.back();
  }

  // Sorts by `menor`, keeping the relative order of items it finds equal.
  template <class Menor>
  void ordenar_estable(Menor menor) {
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const auto& a, const auto& b) { return menor(*a, *b); });
    indice_.reordenado();
  }

  // Destroys the items that `quitar` picks; the others keep their order.
  template <class Quitar>
  void eliminar_si(Quitar quitar) {
    std::erase_if(items_, [&](const auto& item) { return quitar(*item); });
    indice_.reordenado();
  }

  Items items_;
  Indice indice_;

private:
  std::ptrdiff_t posicion(int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("collection index out of range");
    return i;
  }
};
