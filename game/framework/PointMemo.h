// Points a drawing helper worked out, kept for the next call with the same numbers.
//
// The bowl draws the same rings and bent lines every frame from the same plain
// numbers, and their points are the same sums each time: the value arithmetic
// on plain numbers is exact to the bit, so a point list found once from a set of
// plain numbers is what finding it again would give. A helper keys its list by
// the bit patterns of the numbers its points depend on and, on a hit, reads the
// points instead of working them out; every draw built-in is still called, with
// the same arguments. Only plain numbers make a key: any other kind of value
// (whose arithmetic may call into the runtime) is worked out each time.
//
// A memo holds a few lists, the least recently used one given up for a new key;
// a list's memory is kept for the next key, so a memo that has seen its callers
// once allocates nothing more.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/link/Kvl.h"

namespace kvl {

class PointMemo {
 public:
  static constexpr int kMaxKey = 8;

  // The key of `count` values, false when one is not a plain number.
  struct Key {
    uint64_t bits[kMaxKey];
    int count = 0;
    bool Add(const Value& v) {
      if ((v.v.kind & KIND_MASK) != VALUE_REAL || count == kMaxKey) return false;
      std::memcpy(&bits[count++], &v.v.val, sizeof(double));
      return true;
    }
  };

  // The points kept for `key`, or nullptr after which the caller may fill
  // `Fill()` and call `Keep(key)` once its list is whole.
  const std::vector<double>* Find(const Key& key) {
    ++clock_;
    for (Slot& s : slots_)
      if (s.count == key.count && std::memcmp(s.bits, key.bits, sizeof(uint64_t) * key.count) == 0) {
        s.used = clock_;
        return &s.points;
      }
    Slot* victim = &slots_[0];
    for (Slot& s : slots_)
      if (s.used < victim->used) victim = &s;
    victim->count = -1;  // not found again until its list is whole
    victim->points.clear();
    filling_ = victim;
    return nullptr;
  }
  // The list being filled after a Find that found nothing.
  std::vector<double>& Fill() { return filling_->points; }
  // The filled list now answers to `key`.
  void Keep(const Key& key) {
    Slot& s = *filling_;
    std::memcpy(s.bits, key.bits, sizeof(uint64_t) * key.count);
    s.count = key.count;
    s.used = clock_;
  }

 private:
  struct Slot {
    uint64_t bits[kMaxKey] = {};
    int count = -1;
    uint64_t used = 0;
    std::vector<double> points;
  };
  static constexpr int kSlots = 16;
  Slot slots_[kSlots];
  Slot* filling_ = &slots_[0];
  uint64_t clock_ = 0;
};

}  // namespace kvl
