#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace veldmap::ui {

// The windows' side of the codec: widgets hold Unicode, the map Windows-1251 bytes.

// Windows-1251 bytes as a widget shows them.
QString FromCp1251(std::string_view bytes);

// A widget's text as UTF-8. Half of a surrogate pair becomes U+FFFD, a character the code page
// lacks like any other, and not the '?' Qt's own conversion would make of it.
std::string ToUtf8(const QString& text);

}  // namespace veldmap::ui
