// The table of `rigmint`'s commands, in the order of the help. A new command is one file with
// its Command and one line here.
#include "headless/cli.h"
#include "headless/convert_command.h"
#include "headless/rig_report_command.h"
#include "headless/preview_command.h"
#include "headless/export_command.h"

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
