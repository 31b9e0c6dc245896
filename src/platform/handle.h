// Generational weak handles. Every scene object and component sits in a slot of its world's
// table; a handle is (table, slot, generation) and reads empty once the slot's generation moves on.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace cd {

class HandleTable;

// Base of everything a handle can point at.
class Handled {
 public:
  Handled() = default;
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;
  virtual ~Handled() = default;

 private:
  friend class HandleTable;
  template <class T>
  friend class Ref;
  HandleTable* table_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

class HandleTable {
 public:
  void add(Handled& h) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(slots_.size());
      slots_.push_back({});
    }
    slots_[slot].target = &h;
    h.table_ = this;
    h.slot_ = slot;
    h.generation_ = slots_[slot].generation;
  }
  void remove(Handled& h) {
    Slot& s = slots_[h.slot_];
    s.target = nullptr;
    ++s.generation;  // generation starts at one so that a default handle (0) never matches
    free_.push_back(h.slot_);
  }
  Handled* resolve(uint32_t slot, uint32_t generation) const {
    if (slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    return s.generation == generation ? s.target : nullptr;
  }

 private:
  struct Slot {
    Handled* target = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// A weak reference to a scene object or component. Empty after the target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {  // NOLINT: implicit, so a pointer can be stored where a handle is expected
    if (target) {
      const Handled& h = *target;
      table_ = h.table_;
      slot_ = h.slot_;
      generation_ = h.generation_;
    }
  }
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const {
    if (!table_) return nullptr;
    return static_cast<T*>(table_->resolve(slot_, generation_));
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

  // Typed view of the same target; empty when the target is not a U.
  template <class U>
  Ref<U> as() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

  void reset() { *this = Ref(); }

 private:
  HandleTable* table_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace cd
