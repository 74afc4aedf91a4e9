#include "program/commands/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>

#include "program/host/output_file.h"
#include "program/platform/platform.h"
#include "program/text/reader_text.h"

namespace rigmint {
namespace {

std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string seconds(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s",
                std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0);
  return text;
}

// One file's run: where its messages are collected until it ends.
struct Running {
  std::size_t item;
  std::unique_ptr<OutputFile> out, err;
};

}  // namespace

int runBatch(const Batch& batch, const std::string& program, const Invocation& call,
             bool progressLine) {
  using Clock = std::chrono::steady_clock;
  const auto begin = Clock::now();
  const std::size_t total = batch.items.size();
  std::size_t next = 0, done = 0, failed = 0;
  int worst = kExitOk;
  std::vector<platform::ChildId> children;
  std::vector<Running> running;
  std::string current;
  std::size_t drawn = 0;  // width of the progress line on the screen

  auto clearProgress = [&] {
    if (drawn == 0) return;
    call.out << '\r' << std::string(drawn, ' ') << '\r';
    drawn = 0;
  };
  auto drawProgress = [&] {
    if (!progressLine) return;
    std::ostringstream text;
    text << '[' << done << '/' << total << "] " << current << "  " << seconds(Clock::now() - begin);
    const std::string line = text.str();
    call.out << '\r' << line;
    if (line.size() < drawn) call.out << std::string(drawn - line.size(), ' ') << '\r' << line;
    drawn = line.size();
    call.out.flush();
  };
  auto finish = [&](std::size_t item, int status, const std::string& out, const std::string& err) {
    clearProgress();
    call.err << err;
    call.err.flush();
    if (status == kExitOk && !out.empty()) {
      call.out << out;
    } else if (status != kExitOk) {
      call.out << "failed " << shown(batch.items[item].input) << " (exit status " << status
               << ")\n";
      ++failed;
    }
    call.out.flush();
    worst = std::max(worst, status);
    ++done;
  };

  while (done < total) {
    while (running.size() < batch.jobs && next < total) {
      const std::size_t item = next++;
      Running r{item, std::make_unique<OutputFile>("", OutputFile::kNoPathLimit, "batch-out"),
                std::make_unique<OutputFile>("", OutputFile::kNoPathLimit, "batch-err")};
      std::string why;
      platform::ChildId child = 0;
      if (!r.out->created() || !r.err->created()) {
        why = "can not make a temporary file: " +
              (r.out->created() ? r.err->failure() : r.out->failure());
      } else {
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), batch.sharedArgs.begin(), batch.sharedArgs.end());
        args.insert(args.end(), {"-o", batch.items[item].output, "--", batch.items[item].input});
        child = platform::startChild(program, args, r.out->path(), r.err->path(), why);
      }
      if (child == 0) {
        finish(item, kExitFailed, "",
               "rigmint: can not run " + shown(program) + " for " + shown(batch.items[item].input) +
                   ": " + shown(why) + '\n');
        continue;
      }
      current = batch.items[item].input;
      children.push_back(child);
      running.push_back(std::move(r));
    }
    drawProgress();
    if (running.empty()) continue;
    int status = kExitFailed;
    std::string why;
    const std::size_t ended =
        platform::waitForChild(children, status, why, progressLine ? 200 : -1);
    if (ended >= children.size()) continue;  // only the time to redraw
    Running r = std::move(running[ended]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(ended));
    std::string err = contentOf(r.err->path());
    if (!why.empty()) err += "rigmint: " + batch.items[r.item].input + ": " + why + '\n';
    finish(r.item, status, contentOf(r.out->path()), err);
  }
  clearProgress();
  call.out << "converted " << (total - failed) << " of " << total << " files";
  if (failed > 0) call.out << ", " << failed << " failed,";
  call.out << " in " << seconds(Clock::now() - begin) << '\n';
  return worst;
}

}  // namespace rigmint
