// Memory running out anywhere in `rigmint convert` (reading, the host's services, the plug-in
// module, publishing): a clear message, exit status 1, nothing written, the old scene intact.
//
// The allocation that fails is one of this program's operator new (failing_allocator.h), which
// the loader binds the plug-in module's allocations to as well, unless the module carries its
// own C++ runtime (the release builds on Linux): then only rigmint's own allocations fail here,
// and the plug-in's memory message is tested with the fake host (tests/module).
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>

#include "failing_allocator/failing_allocator.h"
#include "program/commands/cli.h"
#include "program/commands/convert_command.h"
#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

// An output stream that takes what is written without allocating, so that the test's own
// streams never take the failing allocation.
class FixedStream : public std::ostream {
 public:
  FixedStream() : std::ostream(&buffer_) {}
  std::string_view text() const { return buffer_.text(); }

 private:
  struct Buffer : std::streambuf {
    Buffer() { setp(bytes, bytes + sizeof bytes); }
    std::string_view text() const { return {pbase(), static_cast<std::size_t>(pptr() - pbase())}; }
    char bytes[1 << 14];
  };
  Buffer buffer_;
};

using MemoryFailure = WorkDir;

// Every allocation of the conversion fails in turn, the plug-in's included.
TEST_F(MemoryFailure, AnywhereEndsWithAMessageAndNothingWritten) {
  const std::string input = (dir_ / "hand.obj").string();
  const std::string scene = (dir_ / "out.lws").string();
  fs::copy_file(kExamples + "hand.obj", input);
  const std::string previous = "the user's previous scene\r\n";
  const std::string complete = readFile(kGolden + "hand_obj.lws");
  std::set<std::string> told = {
      "rigmint: not enough memory to read " + input + "\n",
      "rigmint: not enough memory to convert " + input + "; nothing written to " + scene + "\n",
      "rigmint: not enough memory\n",
  };
#if defined(RIGMINT_MODULE_SHARES_ALLOCATOR)
  // the plug-in's own message, when one of its allocations failed
  told.insert(
      "rigmint: not enough memory\nrigmint: the plug-in reported an error; nothing written to " +
      scene + "\n");
#endif
  // The option tables are made once per process, before any run counts: their allocations
  // would otherwise shift with every run that completes one of them.
  parseConvertOptions({input, "-o", scene});
  std::set<std::string> seen;
  for (long n = 0;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    writeFile(scene, previous);
    FixedStream out, err;
    const Invocation call{
        out, err, [](const std::optional<std::string>&) { return std::string(RIGMINT_MODULE); }};
    const std::vector<std::string> args = {"convert", input, "-o", scene};

    failing::failAllocationAfter(n);
    const int status = runCommandLine(args, "test", call);
    const bool failed = failing::stopFailingAllocations();

    EXPECT_EQ(listing(dir_), (std::set<std::string>{"hand.obj", "out.lws"}));
    const std::string written = readFile(scene);
    if (status == kExitOk) {
      // Done, or the failure was one the run could do without.
      EXPECT_EQ(written, complete);
      EXPECT_EQ(err.text(), "");
    } else {
      EXPECT_EQ(status, kExitFailed);
      EXPECT_TRUE(told.contains(std::string(err.text()))) << err.text();
      EXPECT_EQ(written, previous) << "the previous scene was touched";
      EXPECT_EQ(out.text(), "");
      seen.insert(std::string(err.text()));
    }
    if (!failed) {
      EXPECT_EQ(status, kExitOk);
      EXPECT_GT(n, 100) << "the conversion should have allocated many times";
      break;
    }
    ASSERT_LT(n, 100000);
  }
  EXPECT_EQ(seen.size(), told.size()) << "some way of running out was never reached";
}

// The reproducers of the fault, as a user meets them: the whole program under a limit on its
// address space, where it died of an uncaught std::bad_alloc (SIGABRT). AddressSanitizer
// reserves far more address space than any such limit allows.
TEST_F(MemoryFailure, AProgramUnderAnAddressSpaceLimitSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address space limit under AddressSanitizer";
#endif
  // A file of 63 MiB, whose bytes outgrow 64 MiB with the program; and one p line of a
  // million indices, whose million polygons take 12 MB however they are held.
  writeFile(dir_ / "zeros.obj", "");
  fs::resize_file(dir_ / "zeros.obj", 63 << 20);
  std::string line = "v 0 0 0\np";
  for (int i = 0; i < 1'000'000; ++i) line += " 1";
  writeFile(dir_ / "points.obj", line + "\n");
  const struct {
    const char* input;
    const char* kibibytes;
  } cases[] = {{"zeros.obj", "65536"}, {"points.obj", "16384"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    writeFile(dir_ / "old.lws", "the user's previous scene\r\n");
    // --layer 2 stops the run once the file is read (it has one layer).
    const Result r = run(dir_,
                         {"-c", std::string("ulimit -v ") + c.kibibytes + " && exec \"$0\" \"$@\"",
                          RIGMINT_EXECUTABLE, "convert", c.input, "-o", "old.lws", "--layer", "2"},
                         "/bin/sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("rigmint: not enough memory to read ") + c.input + "\n");
    EXPECT_EQ(readFile(dir_ / "old.lws"), "the user's previous scene\r\n");
  }
}

}  // namespace
}  // namespace rigmint::testing
