// `rigmint convert`: reads the skeleton, serves it to the plug-in module as the modeler would,
// and checks what the run wrote.
#ifndef RIGMINT_HEADLESS_CONVERT_H
#define RIGMINT_HEADLESS_CONVERT_H

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "headless/cli.h"
#include "headless/readers/mesh.h"

namespace rigmint {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the module or the plug-in failed, or nothing was written
inline constexpr int kExitUsage = 2;   // the command line or the input is wrong

// The layer the modeler shows as layer `number` (from 1), or the first layer of the file.
// Throws InputError listing the layers the file has.
const MeshLayer& chooseLayer(const Mesh& mesh, std::optional<int> number, const std::string& path);

// Whether each polygon of `layer` starts selected: all of them without names, else those named
// by one of `names`.
std::vector<bool> initialSelection(const MeshLayer& layer, const std::vector<std::string>& names);

// The control bones of a complete scene file, or nothing when the file is missing, ends
// before its last line or names a bone in a way no scene does. Reads the end of the file and a
// few small pieces of it, whatever its size.
std::optional<int> countControlBones(const std::string& path);

// Converts `options.input` with the module `locateModule` names once the input has been read
// (it may throw ModuleError). Writes the result line to `out` and every message to `err`;
// returns the exit status. Never throws for bad input or a bad module.
int convert(const ConvertOptions& options, const std::function<std::string()>& locateModule,
            std::ostream& out, std::ostream& err);

// The one-line form of a usage or input error, with the hint to --help.
std::string usageMessage(const std::string& what);

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_CONVERT_H
