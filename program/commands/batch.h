// `rigmint convert A B C ... [--out-dir DIR] [-j N]`: many skeletons at once.
//
// Each file is converted by a `rigmint convert` of its own, a process started from this one:
// the plug-in is built to be entered by one run at a time on its host's thread (its options,
// its message service and the headless host's activation are the process's own), so files
// converted side by side need processes side by side, never threads.
#ifndef RIGMINT_PROGRAM_COMMANDS_BATCH_H
#define RIGMINT_PROGRAM_COMMANDS_BATCH_H

#include <string>
#include <vector>

#include "program/commands/cli.h"

namespace rigmint {

struct BatchItem {
  std::string input;
  std::string output;
};

struct Batch {
  std::vector<BatchItem> items;
  std::vector<std::string> sharedArgs;  // the options every file's own run takes
  unsigned jobs = 1;                    // at most this many at a time
  std::string outDir;                   // --out-dir, made when missing; empty: beside the inputs
};

// Runs `batch` with the program `program`: one line per file on call.out as each ends (what its
// run printed, or that it failed), its messages on call.err, and a summary; on a terminal also
// a progress line that is redrawn in place. Returns the worst exit status of the files.
int runBatch(const Batch& batch, const std::string& program, const Invocation& call,
             bool progressLine);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_COMMANDS_BATCH_H
