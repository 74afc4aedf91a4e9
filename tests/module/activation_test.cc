/*
 * Runs the plug-in's activation command against a scripted fake host and judges it by its return
 * value, the host's call log and the scene file left on disk. Each test builds a FakeHost, lets a
 * script adjust it, activates once per host and then reads the log. Results 1, 2 and 3 mean a
 * refusal over version, services or commands; once those checks pass, the result is 0 even when
 * the run ends early. The message service is global state that outlives a run, so the first test
 * sets it before every case.
 */
#include "plugin/activation/activate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "plugin/activation/messages.h"

namespace {

using fake::FakeHost;
using frame_test::ScratchDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

int activate(FakeHost& host, int version = 1) {
  return activateCommand(version, host.global(), host.context(), nullptr);
}

// The calls that open, end or use a host object, in order.
std::vector<std::string> milestones(const FakeHost& host) {
  // None of the prefixes begins another, so a call is kept at most once and the result stays in
  // log order.
  std::vector<std::string> kept;
  for (const std::string& call : host.calls) {
    for (const char* prefix :
         {"execute", "beginEdit", "done", "create", "open", "destroy", "error"}) {
      if (call.rfind(prefix, 0) == 0) kept.push_back(call);
    }
  }
  return kept;
}

// Only its address matters: it stands for a service stored before the run, to be told apart from
// both null and the host's own.
const HostMessageService kOtherService{};

TEST(Activation, ChecksVersionServicesAndCommandsInOrder) {
  const std::vector<std::string> globals = {"global(Info Messages, 0)", "global(File Request, 0)",
                                            "global(LWPanelServices, 0)"};
  // One missing service does not cut the queries short: the three globals are asked for in every
  // such case, and both commands are looked up even when SEL_POINT is already unknown.
  std::vector<std::string> lookups = globals;
  lookups.insert(lookups.end(), {"lookup(SEL_POINT)", "lookup(SEL_POLYGON)"});
  enum Stored { kUntouched, kNone, kHosts };
  struct Case {
    const char* name;
    int version;
    void (*script)(FakeHost&);
    int result;
    std::vector<std::string> calls;
    Stored messages;
  };
  const Case cases[] = {
      {"version 2", 2, [](FakeHost&) {}, 1, {}, kUntouched},
      {"version 0", 0, [](FakeHost&) {}, 1, {}, kUntouched},
      {"no message service", 1, [](FakeHost& h) { h.hasMessages = false; }, 2, globals, kNone},
      {"no file requester", 1, [](FakeHost& h) { h.hasFileRequest = false; }, 2, globals, kHosts},
      {"no panel services", 1, [](FakeHost& h) { h.hasPanels = false; }, 2, globals, kHosts},
      {"SEL_POINT unknown", 1, [](FakeHost& h) { h.commands.erase("SEL_POINT"); }, 3, lookups,
       kHosts},
      {"SEL_POLYGON unknown", 1, [](FakeHost& h) { h.commands.erase("SEL_POLYGON"); }, 3, lookups,
       kHosts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    c.script(host);
    setMessageService(&kOtherService);

    EXPECT_EQ(activate(host, c.version), c.result);
    EXPECT_THAT(host.calls, ElementsAreArray(c.calls));
    // A wrong version returns before the stored service is touched, while a host without messages
    // replaces it with null, so no pointer from an earlier run remains.
    const HostMessageService* expected = c.messages == kUntouched ? &kOtherService
                                         : c.messages == kNone    ? nullptr
                                                                  : &host.messages_;
    EXPECT_EQ(messageService(), expected);
  }
}

TEST(Activation, AWholeRunCapturesShowsWritesAndReleases) {
  ScratchDir dir("whole_run");
  FakeHost host;
  frame_test::scriptTwoChains(host, dir.path() / "rig.lws");

  EXPECT_EQ(activate(host), 0);

  // The mesh edit is finished before the polygon selection is cleared, and the panel is created
  // only after that, so no edit is open while the user is being asked.
  EXPECT_THAT(
      milestones(host),
      ElementsAre("execute(SEL_POINT, [text CLEAR], 1, null)",
                  "execute(SEL_POLYGON, [text SET, text VOLEXCL, vector 0 0 0, vector 0 0 0], "
                  "1, null)",
                  "beginEdit(0, 0, 1)", "done(0, 1)", "execute(SEL_POLYGON, [text CLEAR], 1, null)",
                  "create(Rigmint ver1.00)", "open(7)", "destroy"));
  EXPECT_EQ(messageService(), &host.messages_);
  EXPECT_EQ(frame_test::readFile(dir.path() / "rig.lws"), frame_test::golden("two_chains.lws"));
  EXPECT_EQ(host.openEdits, 0);
  EXPECT_EQ(host.livePanels, 0);
  EXPECT_THAT(host.violations, ElementsAre());
}

TEST(Activation, RunsThatEndEarlyReturnZeroAndWriteNothing) {
  struct Case {
    const char* name;
    void (*script)(FakeHost&);
    const char* lastCall;
    size_t valuesRead;
  };
  // When the edit or the panel fails to start, that attempt is the last call; once a panel exists,
  // even a cancelled run must end by destroying it.
  const Case cases[] = {
      {"mesh edit not begun", [](FakeHost& h) { h.editBegins = false; }, "beginEdit(0, 0, 1)", 0},
      {"panel not created", [](FakeHost& h) { h.panelCreated = false; }, "create(Rigmint ver1.00)",
       0},
      {"cancelled", [](FakeHost& h) { h.userConfirms = false; }, "destroy", 0},
      {"confirmed without a file name", [](FakeHost& h) { h.userTexts.clear(); }, "destroy", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("early");
    FakeHost host;
    frame_test::scriptTwoChains(host, dir.path() / "rig.lws");
    c.script(host);

    EXPECT_EQ(activate(host), 0);
    EXPECT_EQ(host.calls.back(), c.lastCall);
    size_t valuesRead = 0;
    // Only get calls that mention a value are counted: cancelling reads none, while confirming
    // reads all nine before the empty file name ends the run.
    for (const std::string& call : host.callsStartingWith("get(")) {
      valuesRead += call.find(", value") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(valuesRead, c.valuesRead);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_THAT(host.callsStartingWith("error"), ElementsAre());
    EXPECT_EQ(host.openEdits, 0);
    EXPECT_EQ(host.livePanels, 0);
    EXPECT_THAT(host.violations, ElementsAre());
  }
}

TEST(Activation, AFileThatCannotBeCreatedIsReportedThroughTheHostsMessages) {
  ScratchDir dir("no_folder");
  FakeHost host;
  frame_test::scriptTwoChains(host, dir.path() / "missing" / "rig.lws");

  // A failed write does not change the result, so the message is the only sign of it to the user,
  // and the panel is still destroyed afterwards.
  EXPECT_EQ(activate(host), 0);
  EXPECT_THAT(host.callsStartingWith("error"), ElementsAre("error(can not create scene file, )"));
  EXPECT_EQ(host.calls.back(), "destroy");
}

// Every allocation of the run fails in turn: the run ends with every host object released,
// the previous scene whole, and the user told why through the host's messages.
TEST(Activation, MemoryRunningOutAnywhereEndsTheRunCleanlyAndSaysSo) {
  ScratchDir dir("memory");
  const std::filesystem::path scene = dir.path() / "rig.lws";
  const std::string previous = "a scene from before\r\n";
  const std::string complete = frame_test::golden("two_chains.lws");

  for (long n = 0;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    // Put back in each round, because a round that got through has replaced it; the temporary
    // stream closes at the end of the statement, before the run starts. The folder is shared by
    // the rounds, so a leftover file would show up in the count below.
    std::ofstream(scene, std::ios::binary) << previous;
    FakeHost host;
    frame_test::scriptTwoChains(host, scene);
    host.selectedCount = 1;  // the chain array has to grow too

    fake::failAllocationAfter(n);
    const int result = activate(host);
    // Failing has to stop before the checks, which allocate strings and vectors themselves. It is
    // switched on only after the host is scripted, so the count starts with the run.
    const bool failed = fake::stopFailingAllocations();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.openEdits, 0);
    EXPECT_EQ(host.livePanels, 0);
    EXPECT_THAT(host.violations, ElementsAre());
    const std::string written = frame_test::readFile(scene);
    EXPECT_TRUE(written == previous || written == complete) << "a partial scene was left";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file was left";
    // An allocation the run can do without (an entropy source for a name) leaves no trace.
    const std::vector<std::string> errors = host.callsStartingWith("error");
    if (written == previous) {
      EXPECT_THAT(errors, ElementsAre("error(not enough memory, )"));
    } else {
      EXPECT_THAT(errors, ElementsAre());
    }
    // No failure was met, so n is past the last allocation of the run and every earlier one has
    // been tried. A round that failed yet wrote the complete scene does not end the loop.
    if (!failed) {
      EXPECT_EQ(written, complete);
      EXPECT_GT(n, 5) << "the run should have allocated several times";
      break;
    }
    // Bounds the loop in case the run never gets through without meeting a failure.
    ASSERT_LT(n, 100000);
  }
}

}  // namespace
