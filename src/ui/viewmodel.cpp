/*
 * Holds the view's positions, scale and frame counter in one record and announces changes to them
 * through a single signal carrying a set of flags. Setters write the record first and emit
 * afterwards, so a directly connected slot already reads the new values.
 */
#include "ui/viewmodel.h"

namespace veldmap::ui {

ViewModel::ViewModel(QObject* parent) : QObject(parent) {}

ViewState ViewModel::drawState(int clientWidth, int clientHeight) const {
  ViewState state;
  // The client size is not part of the record, so the caller supplies it for each drawing.
  state.Place() = record_.Place();
  state.clientWidth = clientWidth;
  state.clientHeight = clientHeight;
  return state;
}

void ViewModel::setCentre(std::int32_t x, std::int32_t y) {
  // Setting the same value again emits nothing, so a listener that writes the value back does not
  // start a loop.
  if (x == record_.ViewX && y == record_.ViewY) return;
  record_.ViewX = x;
  record_.ViewY = y;
  emitChanges(kCentre);
}

void ViewModel::setCurrent(std::int32_t x, std::int32_t y) {
  if (x == record_.CurrentX && y == record_.CurrentY) return;
  record_.CurrentX = x;
  record_.CurrentY = y;
  emitChanges(kCurrent);
}

// Moves centre and current location together with at most one signal. The flags are worked out
// before the record is overwritten: if the centre is already at (5, 7) but the current location is
// not, goTo(5, 7) reports kCurrent alone.
void ViewModel::goTo(std::int32_t x, std::int32_t y) {
  int changes = 0;
  if (x != record_.ViewX || y != record_.ViewY) changes |= kCentre;
  if (x != record_.CurrentX || y != record_.CurrentY) changes |= kCurrent;
  record_.ViewX = record_.CurrentX = x;
  record_.ViewY = record_.CurrentY = y;
  emitChanges(changes);
}

void ViewModel::setMarker(std::int32_t x, std::int32_t y) {
  if (x == record_.MarkerX && y == record_.MarkerY) return;
  record_.MarkerX = x;
  record_.MarkerY = y;
  emitChanges(kMarker);
}

void ViewModel::setScale(std::int32_t scale) {
  if (scale == record_.Scale) return;
  record_.Scale = scale;
  emitChanges(kScale);
}

// The route's ends change without a signal, so a caller that wants them redrawn must see to it.
void ViewModel::setRouteStart(std::int32_t x, std::int32_t y) {
  record_.RouteStartX = x;
  record_.RouteStartY = y;
}

void ViewModel::setRouteEnd(std::int32_t x, std::int32_t y) {
  record_.RouteEndX = x;
  record_.RouteEndY = y;
}

void ViewModel::setFrameCounter(std::int32_t counter) {
  if (counter == record_.FrameCounter) return;
  record_.FrameCounter = counter;
  emitChanges(kFrame);
}

void ViewModel::reset(const ViewRecord& record) {
  record_ = record;
  // Reports every flag without comparing, even if the new record equals the old one.
  emitChanges(kCentre | kCurrent | kMarker | kScale | kFrame);
}

void ViewModel::emitChanges(int changes) {
  if (changes != 0) emit changed(changes);
}

}  // namespace veldmap::ui
