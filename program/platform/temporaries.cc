// The table of the temporaries a signal or console event must remove: the same on every
// platform, walked by each platform's handler.
#include <array>
#include <atomic>
#include <cstring>

#include "program/platform/platform.h"

namespace rigmint::platform {
namespace {

// Enough for a batch of several hundred files at a time (two logs each) beside a run's own.
constexpr std::size_t kPlaces = 1024;
// Room for a path of the longest the system opens (PATH_MAX on Linux) and its NUL.
constexpr std::size_t kPathRoom = 4096;

// A place is free, being filled or emptied by the program, or holds a path a handler may use.
enum State : int { kFree, kBusy, kHeld };

struct Place {
  std::atomic<int> state{kFree};
  char path[kPathRoom] = {};
};

// Static, so that its pages exist before any signal, and all zeros from the start (kFree is 0):
// initialized at run time, the table would touch each of its thousand pages before main.
constinit std::array<Place, kPlaces> places;

static_assert(std::atomic<int>::is_always_lock_free, "a handler may read the table at any time");

}  // namespace

int rememberTemporary(const std::string& path) {
  if (path.size() >= kPathRoom) return -1;
  for (std::size_t i = 0; i < kPlaces; ++i) {
    int expected = kFree;
    if (!places[i].state.compare_exchange_strong(expected, kBusy)) continue;
    std::memcpy(places[i].path, path.c_str(), path.size() + 1);
    places[i].state.store(kHeld);
    return static_cast<int>(i);
  }
  return -1;
}

void forgetTemporary(int place) {
  if (place < 0 || static_cast<std::size_t>(place) >= kPlaces) return;
  places[static_cast<std::size_t>(place)].state.store(kFree);
}

void visitRememberedTemporaries(void (*visit)(const char* path)) {
  for (Place& place : places) {
    if (place.state.load() == kHeld) visit(place.path);
  }
}

}  // namespace rigmint::platform
