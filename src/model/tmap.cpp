#include "model/tmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "io/system.h"

namespace veldmap {

std::int32_t NormalizeCoord(std::int64_t value) {
  // Same result as adding or subtracting 360 until the value lies in -179..180.
  std::int64_t v = (value + 179) % 360;
  if (v < 0) v += 360;
  return static_cast<std::int32_t>(v - 179);
}

TMap::TMap() = default;

std::unique_ptr<TMap> TMap::MakePresent() {
  // From the usual allocator, so that leak checkers still see the lines the map owns and the
  // usual delete gives it back; only the pages wholly inside are made present (pages already
  // present are left as they are).
  void* memory = ::operator new(sizeof(TMap));
  sys::MakePresent(memory, sizeof(TMap));
  try {
    return std::unique_ptr<TMap>(new (memory) TMap());
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
}

const DescriptionList& TMap::NoLines() {
  static const DescriptionList none;
  return none;
}

int TMap::GetTerrain(std::int32_t x, std::int32_t y) const {
  return InRange(x, y) ? ground_[Index(x, y)] & 3 : 0;
}

void TMap::SetTerrain(std::int32_t x, std::int32_t y, int code) {
  if (!InRange(x, y)) return;
  std::uint8_t& g = ground_[Index(x, y)];
  g = static_cast<std::uint8_t>((g & 0xFC) | (code & 3));
  Modified = true;
}

int TMap::GetRoads(std::int32_t x, std::int32_t y) const {
  if (!InRange(x, y)) return 0;
  const int i = Index(x, y);
  return ((ground_[i] & 4) << 6) | roadLinks_[i];
}

void TMap::SetRoads(std::int32_t x, std::int32_t y, int value) {
  if (!InRange(x, y)) return;
  const int i = Index(x, y);
  ground_[i] = static_cast<std::uint8_t>((ground_[i] & ~4) | ((value >> 6) & 4));
  roadLinks_[i] = static_cast<std::uint8_t>(value & 0xFF);
  Modified = true;
}

int TMap::HasBuildings(std::int32_t x, std::int32_t y, int mask) const {
  return InGrid(x, y) ? buildings_[Index(x, y)] & mask : 0;
}

void TMap::SetBuildings(std::int32_t x, std::int32_t y, int mask) {
  if (!InRange(x, y)) return;
  buildings_[Index(x, y)] = static_cast<std::uint8_t>(mask);
  Modified = true;
}

int TMap::GetRadiation(std::int32_t x, std::int32_t y) const {
  return InRange(x, y) ? radiation_[Index(x, y)] : 0;
}

void TMap::SetRadiation(std::int32_t x, std::int32_t y, int level) {
  if (!InRange(x, y)) return;
  radiation_[Index(x, y)] = static_cast<std::uint8_t>(level);
  Modified = true;
}

int TMap::GetMonsters(std::int32_t x, std::int32_t y) const {
  return InRange(x, y) ? monsters_[Index(x, y)] : 0;
}

void TMap::SetMonsters(std::int32_t x, std::int32_t y, int mask) {
  if (!InRange(x, y)) return;
  monsters_[Index(x, y)] = static_cast<std::uint8_t>(mask);
  Modified = true;
}

int TMap::GetBarrier(std::int32_t x, std::int32_t y) const {
  return InRange(x, y) ? barrier_[Index(x, y)] : 0;
}

void TMap::SetBarrier(std::int32_t x, std::int32_t y, int level) {
  if (!InRange(x, y)) return;
  barrier_[Index(x, y)] = static_cast<std::uint8_t>(level);
  Modified = true;
}

int TMap::GetMarker(std::int32_t x, std::int32_t y) const {
  return InRange(x, y) ? ground_[Index(x, y)] >> 4 : 0;
}

void TMap::SetMarker(std::int32_t x, std::int32_t y, int index) {
  if (!InRange(x, y)) return;
  if (index > 15 || index < 0) index = 0;
  std::uint8_t& g = ground_[Index(x, y)];
  g = static_cast<std::uint8_t>((g & 0x0F) | (index << 4));
  Modified = true;
}

void TMap::Clear() {
  ground_.fill(0);
  buildings_.fill(0);
  radiation_.fill(0);
  monsters_.fill(0);
  barrier_.fill(0);
  roadLinks_.fill(0);
  // As bytes: a loop over the 32-bit marks costs several times the memset in checked builds.
  std::memset(route_.data(), 0, sizeof route_);
  // Each location keeps its own list object; only the lines go. Only lists that were handed out
  // for writing can hold any.
  for (std::size_t w = 0; w < mayHoldLines_.size(); ++w) {
    for (std::uint64_t bits = mayHoldLines_[w]; bits != 0; bits &= bits - 1) {
      ListAt(static_cast<int>(w * 64) + std::countr_zero(bits)).Release();
    }
    mayHoldLines_[w] = 0;
  }
}

int TMap::NextDescribed(int index) const {
  if (index < 0) index = 0;
  if (index >= kLocations) return kLocations;
  std::size_t w = static_cast<std::size_t>(index) / 64;
  // The bits below `index` in its word are not asked for.
  std::uint64_t bits = mayHoldLines_[w] & (~std::uint64_t{0} << (index % 64));
  while (true) {
    for (; bits != 0; bits &= bits - 1) {
      const int i = static_cast<int>(w * 64) + std::countr_zero(bits);
      if (!ListAt(i).empty()) return i;
    }
    if (++w == mayHoldLines_.size()) return kLocations;
    bits = mayHoldLines_[w];
  }
}

void TMap::ApplyGroundRule(std::int32_t x, std::int32_t y) {
  if (GetRoads(x, y) > 0 || HasBuildings(x, y, kDome) != 0) {
    if (GetBarrier(x, y) != 0) SetBarrier(x, y, 0);
  } else if (GetBarrier(x, y) == 0) {
    SetBarrier(x, y, 5);
  }
}

}  // namespace veldmap
