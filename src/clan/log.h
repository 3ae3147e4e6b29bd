#pragma once

#include <cstddef>
#include <map>

#include "clan/sighting.h"

namespace veldmap::clan {

// A log: a set of sightings, no two with the same key (player, device, sequence number).
// Combining two logs is their union, so the order in which logs meet and how often they meet
// make no difference.
class SightingLog {
 public:
  using Items = std::map<SightingKey, Sighting>;

  // Adds `s`; false when the log already held its key. Two different sightings under one key
  // (a device that numbered twice) keep the lesser of the two by SameKeyOrder, whichever came
  // first, so that the union stays the same in any order.
  bool Add(const Sighting& s);
  // Adds every sighting of `other`.
  void Merge(const SightingLog& other);
  static SightingLog Union(SightingLog a, const SightingLog& b) {
    a.Merge(b);
    return a;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }
  bool operator==(const SightingLog&) const = default;

 private:
  Items items_;
};

// An order of all the fields of two sightings, for the choice between two under one key.
bool SameKeyOrder(const Sighting& a, const Sighting& b);

}  // namespace veldmap::clan
