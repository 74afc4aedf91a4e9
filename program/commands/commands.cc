// The table of `rigmint`'s commands, in the order of the help. A new command is one file with
// its Command and one line here.
#include "program/commands/cli.h"
#include "program/commands/convert_command.h"
#include "program/commands/export_command.h"
#include "program/commands/preview_command.h"
#include "program/commands/report_command.h"

namespace rigmint {

std::span<const Command> commands() {
  static const Command table[] = {
      kConvertCommand,
      kInspectCommand,
      kPreviewCommand,
      kExportCommand,
  };
  return table;
}

}  // namespace rigmint
