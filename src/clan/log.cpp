/*
 * Builds a union of sightings by key, settling two under one key by comparing all their fields.
 */
#include "clan/log.h"

#include <tuple>

namespace veldmap::clan {

bool SameKeyOrder(const Sighting& a, const Sighting& b) {
  return std::tie(a.player, a.device, a.sequence, a.seenAt, a.x, a.y, a.layer, a.value, a.text) <
         std::tie(b.player, b.device, b.sequence, b.seenAt, b.x, b.y, b.layer, b.value, b.text);
}

bool SightingLog::Add(const Sighting& s) {
  auto [it, added] = items_.try_emplace(KeyOf(s), s);
  // The lesser sighting replaces the held one, but the result stays false: the key was not new.
  if (!added && SameKeyOrder(s, it->second)) it->second = s;
  return added;
}

void SightingLog::Merge(const SightingLog& other) {
  for (const auto& [key, s] : other.items_) Add(s);
}

}  // namespace veldmap::clan
