// `rigmint inspect FILE [convert options] [--json]`: what the scene of a skeleton, or a scene,
// holds: its bones, hierarchies and branch points, and what looks wrong in it.
#ifndef RIGMINT_PROGRAM_COMMANDS_REPORT_COMMAND_H
#define RIGMINT_PROGRAM_COMMANDS_REPORT_COMMAND_H

#include <string>
#include <vector>

#include "program/commands/cli.h"
#include "program/host/options.h"
#include "program/outputs/character_mesh.h"

namespace rigmint {

struct InspectOptions {
  std::string file;
  SkeletonOptions skeleton;      // the convert options, for a skeleton file
  bool skeletonOptions = false;  // whether any of them was given
  bool json = false;
  MeshOptions mesh;  // a mesh to bind to the bones: the binding section
};

// Parses the arguments after "inspect". Throws UsageError.
InspectOptions parseInspectOptions(const std::vector<std::string>& args);

// Inspects and prints the report to call.out; returns the exit status: 0 when the file was
// inspected, warnings or not. Never throws for bad input or a bad module.
int runInspect(const InspectOptions& options, const Invocation& call);

extern const Command kInspectCommand;

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_COMMANDS_REPORT_COMMAND_H
