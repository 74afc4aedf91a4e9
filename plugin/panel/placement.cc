/*
 * Computes new control positions from the attributes the host reports and writes them back through
 * the same tagged get and set calls. Positions are read afresh at each call, so a placement builds
 * on the moves made before it.
 */
#include "plugin/panel/placement.h"

int controlInt(HostControl* control, int tag) {
  HostValue value{};
  value.intValue.type = HOST_VALUE_INT;
  control->get(control, tag, &value);
  return value.intValue.value;
}

namespace {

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

// Writes the current y back unchanged, so that a sideways move also sets both coordinates.
void moveToX(HostControl* control, int x) {
  moveTo(control, x, controlInt(control, HOST_CTL_Y));
}

}  // namespace

void placeRow(HostControl* a, HostControl* b, HostControl* c, HostControl* d) {
  if (a == nullptr || b == nullptr) return;
  // x runs along the row: with a at 10 and widths 50 and 30 for a and b, b lands at 60 and c at
  // 90.
  int x = controlInt(a, HOST_CTL_X) + controlInt(a, HOST_CTL_W);
  const int y = controlInt(a, HOST_CTL_Y);
  moveTo(b, x, y);
  if (c == nullptr) return;
  x += controlInt(b, HOST_CTL_W);
  moveTo(c, x, y);
  if (d == nullptr) return;
  x += controlInt(c, HOST_CTL_W);
  moveTo(d, x, y);
}

void alignLeftTo(HostControl* ref, HostControl* c) {
  if (ref == nullptr || c == nullptr) return;
  moveToX(c, controlInt(ref, HOST_CTL_X));
}

void alignRightTo(HostControl* ref, HostControl* c) {
  if (ref == nullptr || c == nullptr) return;
  // With ref at 100 and 80 wide, a c of width 60 goes to 120, and both end at 180.
  moveToX(c, controlInt(ref, HOST_CTL_X) + controlInt(ref, HOST_CTL_W) - controlInt(c, HOST_CTL_W));
}

void nudgeRight(HostControl* c, int dx) {
  if (c == nullptr) return;
  moveToX(c, controlInt(c, HOST_CTL_X) + dx);
}
