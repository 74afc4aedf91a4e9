// The command line of `rigmint`, parsed into what to do.
#ifndef RIGMINT_HEADLESS_CLI_H
#define RIGMINT_HEADLESS_CLI_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless/panel_choices.h"

namespace rigmint {

// A command line that can not be run. what() is the one-line message, without the program name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest scene path the plug-in can hold, in bytes.
inline constexpr std::size_t kMaxScenePathBytes = 255;

struct ConvertOptions {
  std::string input;
  std::string scene;                       // given with -o, or derived from `input`
  std::vector<std::string> selectNames;    // empty: every polygon is selected
  std::optional<int> layer;                // as the modeler numbers layers, from 1
  PanelChoices panel;                      // panel.sceneFile == scene
  std::optional<std::string> pluginPath;
};

struct CommandLine {
  enum class Action { kHelp, kVersion, kConvert };
  Action action = Action::kHelp;
  ConvertOptions convert;                  // for kConvert
};

// Parses the arguments after the program name. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The scene path used when -o is not given: `input` with its extension replaced by ".lws".
std::string defaultScenePath(const std::string& input);

// Throws UsageError unless `scene` can be handed to the plug-in and does not name `input`.
void checkScenePath(const std::string& scene, const std::string& input);

// The text of `rigmint --help`.
const char* helpText();

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_CLI_H
