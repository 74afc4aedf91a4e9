/*
 * Lays out panel controls by reading the positions and widths the host reports and writing new
 * coordinates back; a null control ends the work early.
 */
#include "panel/placement.h"

namespace {

int getInt(HostControl* control, int tag) {
  HostValue value{};
  value.intValue.type = HOST_VALUE_INT;
  control->get(control, tag, &value);
  return value.intValue.value;
}

void setInt(HostControl* control, int tag, int v) {
  HostValue value{};
  value.intValue.type = HOST_VALUE_INT;
  value.intValue.value = v;
  control->set(control, tag, &value);
}

void moveTo(HostControl* control, int x, int y) {
  setInt(control, HOST_CTL_X, x);
  setInt(control, HOST_CTL_Y, y);
}

void moveToX(HostControl* control, int x) { moveTo(control, x, getInt(control, HOST_CTL_Y)); }

}  // namespace

// Each x is the previous control's x plus its width: with a at 10 and 50 wide, b goes to 60. The
// row takes a's y and ends at the first null control.
void placeRow(HostControl* a, HostControl* b, HostControl* c, HostControl* d) {
  if (a == nullptr || b == nullptr) return;
  int x = getInt(a, HOST_CTL_X) + getInt(a, HOST_CTL_W);
  const int y = getInt(a, HOST_CTL_Y);
  moveTo(b, x, y);
  if (c == nullptr) return;
  x += getInt(b, HOST_CTL_W);
  moveTo(c, x, y);
  if (d == nullptr) return;
  x += getInt(c, HOST_CTL_W);
  moveTo(d, x, y);
}

void alignLeftTo(HostControl* ref, HostControl* c) {
  if (ref == nullptr || c == nullptr) return;
  moveToX(c, getInt(ref, HOST_CTL_X));
}

void alignRightTo(HostControl* ref, HostControl* c) {
  if (ref == nullptr || c == nullptr) return;
  // Makes the right edges meet: ref at 10 and 100 wide, with c 30 wide, gives x = 80.
  moveToX(c, getInt(ref, HOST_CTL_X) + getInt(ref, HOST_CTL_W) - getInt(c, HOST_CTL_W));
}

void nudgeRight(HostControl* c, int dx) {
  if (c == nullptr) return;
  moveToX(c, getInt(c, HOST_CTL_X) + dx);
}
