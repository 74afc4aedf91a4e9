/* Compiles the contract as C, so nothing C++-only creeps into it. */
#include "contract/contract.h"

static const char* const kNames[] = {RIGMINT_COLOR_NAMES};
typedef char
    color_count_matches_names[(sizeof kNames / sizeof kNames[0] == RIGMINT_COLOR_COUNT) ? 1 : -1];

int contractCheckCompiles(void) {
  return (int)sizeof(RIGMINT_SCENE_LAST_LINE) + (kNames[0] != 0);
}
