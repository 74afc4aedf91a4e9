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

using Clock = std::chrono::steady_clock;

// A batch as it runs: the files not started yet, the runs going on, what has ended, and the
// progress line on the screen.
class BatchRun {
 public:
  BatchRun(const Batch& batch, const std::string& program, const Invocation& call,
           bool progressLine)
      : batch_(batch),
        program_(program),
        call_(call),
        progressLine_(progressLine),
        begin_(Clock::now()),
        total_(batch.items.size()) {}

  // Runs every file; returns the worst exit status.
  int run() {
    while (done_ < total_) {
      while (running_.size() < batch_.jobs && next_ < total_) start(next_++);
      drawProgress();
      if (!running_.empty()) awaitOne();
    }
    clearProgress();
    printSummary();
    return worst_;
  }

 private:
  // Starts the run of one file, its messages going to temporaries of their own; one that can
  // not start ends at once, failed.
  void start(std::size_t item) {
    Running r{item, std::make_unique<OutputFile>("", OutputFile::kNoPathLimit, "batch-out"),
              std::make_unique<OutputFile>("", OutputFile::kNoPathLimit, "batch-err")};
    std::string why;
    platform::ChildId child = 0;
    if (!r.out->created() || !r.err->created()) {
      why = "can not make a temporary file: " +
            (r.out->created() ? r.err->failure() : r.out->failure());
    } else {
      std::vector<std::string> args{"convert"};
      args.insert(args.end(), batch_.sharedArgs.begin(), batch_.sharedArgs.end());
      args.insert(args.end(), {"-o", batch_.items[item].output, "--", batch_.items[item].input});
      child = platform::startChild(program_, args, r.out->path(), r.err->path(), why);
    }
    if (child == 0) {
      finish(item, kExitFailed, "",
             "rigmint: can not run " + shown(program_) + " for " + shown(batch_.items[item].input) +
                 ": " + shown(why) + '\n');
      return;
    }
    current_ = batch_.items[item].input;
    children_.push_back(child);
    running_.push_back(std::move(r));
  }

  // Waits for one run to end, and takes what it wrote; on a terminal, no longer than the time
  // to redraw the progress line.
  void awaitOne() {
    int status = kExitFailed;
    std::string why;
    const std::size_t ended =
        platform::waitForChild(children_, status, why, progressLine_ ? 200 : -1);
    if (ended >= children_.size()) return;  // only the time to redraw
    Running r = std::move(running_[ended]);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(ended));
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(ended));
    std::string err = contentOf(r.err->path());
    if (!why.empty()) err += "rigmint: " + batch_.items[r.item].input + ": " + why + '\n';
    finish(r.item, status, contentOf(r.out->path()), err);
  }

  // A file's run ended: its messages, then its line (what it printed, or that it failed).
  void finish(std::size_t item, int status, const std::string& out, const std::string& err) {
    clearProgress();
    call_.err << err;
    call_.err.flush();
    if (status == kExitOk && !out.empty()) {
      call_.out << out;
    } else if (status != kExitOk) {
      call_.out << "failed " << shown(batch_.items[item].input) << " (exit status " << status
                << ")\n";
      ++failed_;
    }
    call_.out.flush();
    worst_ = std::max(worst_, status);
    ++done_;
  }

  void clearProgress() {
    if (drawn_ == 0) return;
    call_.out << '\r' << std::string(drawn_, ' ') << '\r';
    drawn_ = 0;
  }

  void drawProgress() {
    if (!progressLine_) return;
    std::ostringstream text;
    text << '[' << done_ << '/' << total_ << "] " << current_ << "  "
         << seconds(Clock::now() - begin_);
    const std::string line = text.str();
    call_.out << '\r' << line;
    if (line.size() < drawn_) call_.out << std::string(drawn_ - line.size(), ' ') << '\r' << line;
    drawn_ = line.size();
    call_.out.flush();
  }

  void printSummary() {
    call_.out << "converted " << (total_ - failed_) << " of " << total_ << " files";
    if (failed_ > 0) call_.out << ", " << failed_ << " failed,";
    call_.out << " in " << seconds(Clock::now() - begin_) << '\n';
  }

  const Batch& batch_;
  const std::string& program_;
  const Invocation& call_;
  const bool progressLine_;
  const Clock::time_point begin_;
  const std::size_t total_;
  std::size_t next_ = 0, done_ = 0, failed_ = 0;
  int worst_ = kExitOk;
  std::vector<platform::ChildId> children_;  // the runs going on, in step with running_
  std::vector<Running> running_;
  std::string current_;    // the file started last, as the progress line names it
  std::size_t drawn_ = 0;  // width of the progress line on the screen
};

}  // namespace

int runBatch(const Batch& batch, const std::string& program, const Invocation& call,
             bool progressLine) {
  return BatchRun(batch, program, call, progressLine).run();
}

}  // namespace rigmint
