// Parsing a command's arguments: options by name, with a value or without, and the operands
// between them; and the options every command that runs the plug-in takes ("convert options").
#ifndef RIGMINT_PROGRAM_HOST_OPTIONS_H
#define RIGMINT_PROGRAM_HOST_OPTIONS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/contract.h"
#include "program/host/invocation.h"
#include "program/host/panel_choices.h"
#include "program/readers/mesh.h"

namespace rigmint {

// One option a command takes: what the scan of the arguments needs to know of it, and what the
// help says of it. The help is made from these entries, so every option parsed is an option
// described.
struct OptionEntry {
  std::string name;  // "--layer", "-o"
  bool takesValue = true;
  bool repeatable = false;
  std::string valueName;  // how the help shows the value: "N", "NAME"; empty for a flag
  std::string help;       // what it does, one sentence without the final full stop
  std::string byDefault;  // what holds when it is not given; empty when nothing needs saying
  std::string section;    // the heading it is listed under; empty: the command's own options
  std::vector<std::string>
      choices;  // the values it takes when they are a few words, for completion

  // Sets the help of an option with a value: `table.value("--layer", ...).describe("N", "the
  // layer shown as layer N", "the first layer of the file")`.
  OptionEntry& describe(std::string value, std::string text, std::string defaultText = {}) {
    valueName = std::move(value);
    help = std::move(text);
    byDefault = std::move(defaultText);
    return *this;
  }
  // Sets the help of a flag.
  OptionEntry& describe(std::string text) {
    help = std::move(text);
    return *this;
  }
  // The words its value may be, offered by the shell's completion.
  OptionEntry& offer(std::vector<std::string> words) {
    choices = std::move(words);
    return *this;
  }
};

// An option the command does not take: what() says so, with the nearest ones it takes.
class UnknownOption : public UsageError {
 public:
  UnknownOption(const std::string& what, std::string option)
      : UsageError(what), option_(std::move(option)) {}
  const std::string& option() const { return option_; }

 private:
  std::string option_;
};

// An option found in the arguments: which entry, the name as given and its value ("" for one
// that takes none).
struct OptionUse {
  std::size_t entry;
  std::string name;
  std::string value;
};

// Scans `args` (those after the command's name): "--name=value" or "--name value"; "-o" and the
// like take their value from the next argument; "--" ends the options; "-" and anything that
// does not start with '-' is an operand. Returns the operands in order and sets `uses`. Throws
// UnknownOption, or UsageError for a missing or unwanted value or an option given twice.
std::vector<std::string> scanArguments(const std::vector<OptionEntry>& entries,
                                       const std::vector<std::string>& args,
                                       std::vector<OptionUse>& uses);

// Whether "--help" or "-h" stands where an option may, given which options take a value: not after
// "--", and not as the value of an option (a file may be called "--help").
// "-h" counts as "--help" unless the command has an option of that name.
bool asksForHelp(const std::vector<OptionEntry>& entries, const std::vector<std::string>& args);

// The options of one command, applied to its options record T.
template <class T>
class OptionTable {
 public:
  using Apply = std::function<void(T&, const std::string& name, const std::string& value)>;

  // An option with a value; only a `repeatable` one may be given more than once. Returns the
  // entry, to be described.
  OptionEntry& value(std::string name, Apply apply, bool repeatable = false) {
    entries_.push_back({std::move(name), true, repeatable, {}, {}, {}, section_, {}});
    applies_.push_back(std::move(apply));
    return entries_.back();
  }
  // An option without a value. Returns the entry, to be described.
  OptionEntry& flag(std::string name, std::function<void(T&)> set) {
    entries_.push_back({std::move(name), false, false, {}, {}, {}, section_, {}});
    applies_.push_back(
        [set = std::move(set)](T& t, const std::string&, const std::string&) { set(t); });
    return entries_.back();
  }
  // The heading the options added from here on are listed under ("Convert options").
  void section(std::string heading) { section_ = std::move(heading); }
  // Every option of `part`, applied to the member `member` of T (the convert options, say).
  template <class Part>
  void include(const OptionTable<Part>& part, Part T::*member) {
    for (std::size_t i = 0; i < part.entries_.size(); ++i) {
      entries_.push_back(part.entries_[i]);
      applies_.push_back([apply = part.applies_[i], member](T& t, const std::string& name,
                                                            const std::string& value) {
        apply(t.*member, name, value);
      });
    }
  }

  // Applies every option of `args` to `into` and returns the operands. Throws UsageError.
  std::vector<std::string> parse(const std::vector<std::string>& args, T& into) const {
    std::vector<OptionUse> uses;
    std::vector<std::string> operands = scanArguments(entries_, args, uses);
    for (const OptionUse& use : uses) applies_[use.entry](into, use.name, use.value);
    return operands;
  }

  bool asksForHelp(const std::vector<std::string>& args) const {
    return rigmint::asksForHelp(entries_, args);
  }

  const std::vector<OptionEntry>& entries() const { return entries_; }

 private:
  template <class>
  friend class OptionTable;

  std::vector<OptionEntry> entries_;
  std::vector<Apply> applies_;
  std::string section_;
};

// Values of options; each throws UsageError naming `option`.
int parseColor(const std::string& option, const std::string& text);      // a name or 0 to 6
bool parseSwitch(const std::string& option, const std::string& text);    // on/off and the like
double parseNumber(const std::string& option, const std::string& text);  // finite, decimal
int parseLayer(const std::string& option, const std::string& text);      // from 1

// The words parseColor and parseSwitch take, for completion.
std::vector<std::string> colorWords();
std::vector<std::string> switchWords();

// The convert options: what to read of a skeleton and how to run the plug-in on it. Taken by
// every command that converts a skeleton.
struct SkeletonOptions {
  std::vector<std::string> selectNames;  // empty: every polygon is selected
  std::optional<int> layer;              // as the modeler numbers layers, from 1
  PanelChoices panel;                    // panel.sceneFile is set by the run itself
  std::optional<std::string> pluginPath;
  // --weld (0) or --weld-distance X: the layer's points within this distance of each other are
  // made one before the polygons are served.
  std::optional<double> weldDistance;
  // --up y|z: which way is up in an OBJ file; unset when not given (y is meant).
  std::optional<ObjUp> up;
  // --tree: each connected drawing is served as chains running away from one root point;
  // --root N (repeatable) picks a drawing's root by its point number as the file numbers it.
  bool tree = false;
  std::vector<long long> roots;
};

// --select, --layer, --control-*, --transform-*, --weld, --weld-distance, --up, --tree, --root,
// --plugin.
const OptionTable<SkeletonOptions>& skeletonOptions();

// Throws UsageError for convert options that only make sense together (--root without --tree).
// Called once the command's arguments are parsed, so that the hint names its help.
void checkSkeletonOptions(const SkeletonOptions& options);

// The longest scene path the plug-in can hold, in bytes.
inline constexpr std::size_t kMaxScenePathBytes = RIGMINT_SCENE_PATH_MAX;

// The scene path used when -o is not given: `input` with its extension replaced by ".lws".
std::string defaultScenePath(const std::string& input);

// Throws UsageError unless `scene` can be handed to the plug-in and does not name `input`.
// "-" (standard output) can.
void checkScenePath(const std::string& scene, const std::string& input);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_OPTIONS_H
