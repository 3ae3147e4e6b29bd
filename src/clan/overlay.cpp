#include "clan/overlay.h"

#include <optional>
#include <string>
#include <string_view>

#include "clan/editsightings.h"

namespace veldmap::clan {

LocationContent ContentWithView(const ClanView& view, std::int32_t x, std::int32_t y,
                                const LocationContent& current) {
  LocationContent out = current;
  for (const Layer layer : kValueLayers) {
    if (const std::optional<std::int32_t> value = view.Value(x, y, layer)) {
      SetSharedValue(out, layer, *value);
    }
  }
  if (!view.HoldsLines(x, y)) return out;
  std::string lines;
  for (const std::string& line : view.Lines(x, y)) {
    lines += line;
    lines += '\0';
  }
  // The long lines of the buffer, in their order.
  std::string_view rest = current.Lines;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) end = rest.size();
    if (end > kMaxLineBytes) {
      lines += rest.substr(0, end);
      lines += '\0';
    }
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  out.Lines = std::move(lines);
  return out;
}

}  // namespace veldmap::clan
