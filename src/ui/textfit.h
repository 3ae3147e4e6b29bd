#pragma once

#include <QString>

class QAbstractItemView;
class QFont;
class QWidget;

namespace veldmap::ui {

// How wide a text is where it is drawn, so that a control with a fixed place is made as wide as
// its text needs (and never narrower than its place) rather than cutting the text.

// The width `text` takes in `font` from where it is drawn to its last inked pixel, with room for
// the soft edge a sharper screen draws there.
int TextExtent(const QFont& font, const QString& text);

// How far right of an item's left edge `view` draws the item's text: past the check box when the
// item has one, and past the style's margin.
int ItemTextOffset(const QAbstractItemView& view, bool checkable);

// A window's title as the window system shows it: Qt hands the window manager the title, " — "
// and the application's display name.
QString ShownTitle(const QString& title);

// The least width at which `window`'s title bar shows the shown title whole beside its icon and
// its three buttons, in the window's font made bold, as title bars commonly are.
int TitleBarWidth(const QWidget& window);

}  // namespace veldmap::ui
