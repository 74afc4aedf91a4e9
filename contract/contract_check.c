/* Compiles the contract as C, so nothing C++-only creeps into it. */
#include "contract/contract.h"

static const char* const kNames[] = {RIGMINT_COLOR_NAMES};
typedef char
    color_count_matches_names[(sizeof kNames / sizeof kNames[0] == RIGMINT_COLOR_COUNT) ? 1 : -1];

static const double kDefaults[] = {RIGMINT_DEFAULT_CONTROL_LENGTH, RIGMINT_DEFAULT_TRANSFORM_RATE};

int contractCheckCompiles(void) {
  return (int)sizeof(RIGMINT_SCENE_LAST_LINE) + (int)sizeof(RIGMINT_TEMPORARY_MARKER) +
         (kNames[0] != 0) + (kDefaults[0] > 0) + RIGMINT_DEFAULT_ACTIVE + RIGMINT_DEFAULT_VISIBLE;
}
