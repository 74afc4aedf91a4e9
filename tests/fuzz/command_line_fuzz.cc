// The command line's parsing on any arguments: the input's bytes are the arguments, separated
// by NUL bytes. Each command line is parsed or refused with a UsageError; the command is chosen
// and, for convert, its options parsed: a parsed conversion is one the plug-in can be handed;
// a help page asked for is made.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "program/commands/cli.h"
#include "program/commands/convert_command.h"
#include "program/commands/help.h"

namespace {

using rigmint::fuzz::check;

std::vector<std::string> arguments(std::string_view bytes) {
  std::vector<std::string> args;
  if (bytes.empty()) return args;
  for (size_t start = 0;;) {
    const size_t nul = bytes.find('\0', start);
    args.emplace_back(bytes.substr(start, nul - start));
    if (nul == std::string_view::npos) return args;
    start = nul + 1;
  }
}

void checkConvert(const rigmint::ConvertOptions& options) {
  for (const std::string& name : options.skeleton.selectNames)
    check(!name.empty(), "names are not empty");
  if (options.skeleton.layer) check(*options.skeleton.layer >= 1, "layers count from 1");
  for (const long long root : options.skeleton.roots)
    check(root >= 0, "point numbers are 0 or more");
  if (options.batch) {
    // Many files: each is converted by a run of its own, to an output of its own.
    check(options.input.empty() && options.scene.empty(), "a batch has no one input");
    check(!options.batch->items.empty(), "a batch has files");
    for (const rigmint::BatchItem& item : options.batch->items) {
      check(!item.input.empty() && !item.output.empty(), "each file of a batch has an output");
    }
    check(options.batch->jobs >= 1, "a batch runs a file at a time at least");
    // What each file's own run is handed parses as it did for the batch (a file of its own
    // here, named so that nothing but those options can be refused).
    std::vector<std::string> alone = options.batch->sharedArgs;
    const std::string extension =
        std::filesystem::path(options.batch->items.front().output).extension().string();
    alone.insert(alone.end(), {"-o", "out" + extension, "--", "in.obj"});
    try {
      rigmint::parseConvertOptions(alone);
    } catch (const rigmint::UsageError& e) {
      check(false, "each file of a batch takes the shared options", e.what());
    }
    return;
  }
  check(!options.input.empty(), "a conversion has an input");
  check(!options.scene.empty(), "a conversion has a scene path", options.scene);
  check(options.scene.size() <= rigmint::kMaxScenePathBytes, "the scene path fits the plug-in",
        options.scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args =
      arguments(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const rigmint::CommandLine line = rigmint::parseCommandLine(args);
    if (line.action == rigmint::CommandLine::Action::kRun &&
        std::string_view(line.command->name) == "convert")
      checkConvert(rigmint::parseConvertOptions(line.args));
    if (line.action == rigmint::CommandLine::Action::kHelp && line.command != nullptr)
      check(!rigmint::commandHelp(*line.command).empty(), "a command has a help page");
  } catch (const rigmint::UsageError& e) {
    rigmint::fuzz::checkMessageText(rigmint::usageMessage(e.what()));
  }
  return 0;
}
