#pragma once

#include <QPlainTextEdit>
#include <cstdint>
#include <string>
#include <vector>

namespace veldmap::ui {

class MapDocument;
class ViewModel;

// The description lines of the current location, below the inspector. It turns white while it
// is typed into; when the focus moves on inside the window, the lines are tidied and stored for
// the location they were typed for, and the memo turns grey again.
class DescriptionMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  DescriptionMemo(MapDocument& document, const ViewModel& model, QWidget* parent);

  // Shows the lines of the current location.
  void showLocation();
  // While the memo is typed into: stores the lines typed so far for their location and leaves
  // the memo as it is, with the focus, the text and the cursor, for more typing.
  void storeWhileTyping();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void storeDescriptions();
  // The player is typing into the memo: its text is theirs until stored.
  bool typing() const;
  void setBase(const QColor& color);

  MapDocument& document_;
  const ViewModel& model_;
  // The location whose lines the memo shows.
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  bool storing_ = false;
  // The lines the memo showed when the typing began (or last stored): the player's change is
  // what the text differs from them.
  std::vector<std::string> baseline_;
};

}  // namespace veldmap::ui
