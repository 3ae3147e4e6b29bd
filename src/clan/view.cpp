#include "clan/view.h"

#include <algorithm>
#include <set>

namespace veldmap::clan {

void ClanView::Apply(const Sighting& s) {
  if (!IsValid(s)) {
    ++skipped_;
    return;
  }
  if (s.layer != Layer::kLine) {
    auto [it, added] = values_.try_emplace({s.x, s.y, s.layer}, s);
    if (!added && Newer(s, it->second)) it->second = s;
    return;
  }
  auto [it, added] = lines_.try_emplace({s.x, s.y, s.text}, LineState{s, std::nullopt});
  LineState& state = it->second;
  if (!added && Newer(s, state.newest)) state.newest = s;
  if (s.value == 1 && (!state.firstPresent || Newer(*state.firstPresent, s))) {
    state.firstPresent = s;
  }
}

const Sighting* ClanView::Newest(std::int32_t x, std::int32_t y, Layer layer) const {
  const auto it = values_.find({x, y, layer});
  return it == values_.end() ? nullptr : &it->second;
}

const Sighting* ClanView::NewestLine(std::int32_t x, std::int32_t y,
                                     const std::string& text) const {
  const auto it = lines_.find({x, y, text});
  return it == lines_.end() ? nullptr : &it->second.newest;
}

std::vector<std::string> ClanView::Lines(std::int32_t x, std::int32_t y) const {
  std::vector<const LineState*> present;
  for (auto it = lines_.lower_bound({x, y, std::string()});
       it != lines_.end() && std::get<0>(it->first) == x && std::get<1>(it->first) == y; ++it) {
    if (it->second.newest.value == 1) present.push_back(&it->second);
  }
  std::sort(present.begin(), present.end(), [](const LineState* a, const LineState* b) {
    return Newer(*b->firstPresent, *a->firstPresent);
  });
  std::vector<std::string> out;
  out.reserve(present.size());
  for (const LineState* state : present) out.push_back(state->newest.text);
  return out;
}

bool ClanView::HoldsLines(std::int32_t x, std::int32_t y) const {
  const auto it = lines_.lower_bound({x, y, std::string()});
  return it != lines_.end() && std::get<0>(it->first) == x && std::get<1>(it->first) == y;
}

std::vector<std::pair<std::int32_t, std::int32_t>> ClanView::Locations() const {
  std::set<std::pair<std::int32_t, std::int32_t>> held;
  for (const auto& [key, s] : values_) held.insert({std::get<0>(key), std::get<1>(key)});
  for (const auto& [key, state] : lines_) held.insert({std::get<0>(key), std::get<1>(key)});
  return {held.begin(), held.end()};
}

std::vector<const Sighting*> ClanView::NewestAll() const {
  std::vector<const Sighting*> out;
  out.reserve(values_.size() + lines_.size());
  for (const auto& [key, s] : values_) out.push_back(&s);
  for (const auto& [key, state] : lines_) out.push_back(&state.newest);
  return out;
}

bool ClanView::operator==(const ClanView& other) const {
  return values_ == other.values_ && lines_ == other.lines_;
}

}  // namespace veldmap::clan
