// The little the headless host needs from the operating system beyond the C++ library: loading a
// module, finding the program's own file, telling whether a file was replaced, and creating and
// publishing the files it writes. Everything else in the host, and all of the plug-in, is the
// same on every platform.
#ifndef RIGMINT_PROGRAM_PLATFORM_PLATFORM_H
#define RIGMINT_PROGRAM_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rigmint::platform {

// An open module; null when none is open.
using ModuleHandle = void*;

// Opens the module file at `path` (taken as a file name even without a folder) and resolves all
// it needs. On failure returns null and sets `why` to the system's reason.
ModuleHandle loadModule(const std::string& path, std::string& why);

// The address of the symbol `name` the module exports, or null.
void* moduleSymbol(ModuleHandle module, const char* name);

void unloadModule(ModuleHandle module);

// The running program's own file, or `fallback` when the system can not tell.
std::string executablePath(const std::string& fallback);

// What stands at a path, precise enough to tell afterwards whether it was written or replaced.
struct FileStamp {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  std::uint64_t volume = 0;   // device or volume serial number
  std::uint64_t file = 0;     // inode or file index
  std::int64_t modified = 0;  // last write, in the system's finest unit
  std::uint64_t size = 0;

  bool sameAs(const FileStamp& o) const {
    return exists == o.exists && volume == o.volume && file == o.file && modified == o.modified &&
           size == o.size;
  }
};

// Follows symbolic links; a path that can not be looked at does not exist.
FileStamp fileStamp(const std::string& path);

// What stands at the path an open file was opened at, as fileStamp tells it of the path.
FileStamp fileStamp(std::FILE* file);

// Whether `c` ends a folder in a path: '/', and on Windows also '\\' and the ':' of a drive.
bool isPathSeparator(char c);

enum class CreateResult { kCreated, kTaken, kFailed };

// Creates the file `path` new and empty, with the permissions a new file gets; never opens,
// follows or empties what already stands there (kTaken). kFailed sets `why` to the reason.
CreateResult createNewFile(const std::string& path, std::string& why);
// createNewFile for a temporary of this run: a file it creates is remembered at once (its place
// in `place`, see rememberTemporary), with the ending signals held back in between, so that no
// signal can end the run after the file is made and before it is remembered.
CreateResult createTemporaryFile(const std::string& path, std::string& why, int& place);

// Puts the complete file `from` in place of `to` in one step: flushes `from` to its device,
// renames it over `to` (which it replaces; both in one folder), then flushes the folder where
// the platform can. On failure returns false with `why` set; `from` is then still there and
// `to` as it was.
bool replaceFile(const std::string& from, const std::string& to, std::string& why);

// Makes standard output take bytes as they are, without line-end translation.
void setBinaryStandardOutput();

// Makes standard input give bytes as they are, without line-end translation.
void setBinaryStandardInput();

// Whether standard output (1) or standard error (2) is a terminal or console.
bool isTerminal(int stream);

// How many processors this process may run on (its affinity, where the system has one); at
// least 1.
unsigned processorCount();

// A run that is ended from outside removes the temporaries it made. Each temporary this process
// creates is remembered in a fixed table, prepared before any signal may come, which a handler
// walks with the system's own removal alone, allocating nothing.
//
// On POSIX systems handleEndingSignals() installs the handler for SIGINT, SIGTERM and SIGHUP
// (unless the process was started with them ignored) and SIGPIPE (a reader that went away): it
// removes every remembered temporary, passes the signal on to the children startChild started
// (SIGTERM for SIGPIPE) and waits for them, so that theirs go too, and then ends the process by
// the signal's default action, so its status tells the signal. SIGXFSZ is ignored: a write past
// the file-size limit fails as a write to a full disk does ("File too large").
// On Windows a console control handler removes the remembered temporaries on Ctrl+C,
// Ctrl+Break and the closing of the console, then lets the process end as it would; children on
// the same console get the event themselves. A process killed outright removes nothing.
void handleEndingSignals();

// Remembers the temporary at `path`; returns its place in the table, or -1 when the table is
// full or the path too long for it (the file is then left behind should a signal end the run).
int rememberTemporary(const std::string& path);

// Forgets the place rememberTemporary gave (nothing for -1), once the file is removed or renamed.
void forgetTemporary(int place);

// For the handlers: calls `visit` with the path of every remembered temporary. Takes no lock and
// allocates nothing.
void visitRememberedTemporaries(void (*visit)(const char* path));

// A process this one started; 0 when none.
using ChildId = std::intptr_t;

// Starts `program` with `args` (not counting the program itself), its standard input empty, its
// standard output and error written to the files `outPath` and `errPath` (which exist). On
// failure returns 0 and sets `why`.
ChildId startChild(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outPath, const std::string& errPath, std::string& why);

// Waits until one of `children` (all running) ends, or `timeoutMs` milliseconds have passed when
// it is not negative. Returns the index of the one that ended and sets `status` to its exit
// status (1 for one that did not exit of itself, with `why` saying how it ended); returns
// children.size() when the time ran out first.
std::size_t waitForChild(const std::vector<ChildId>& children, int& status, std::string& why,
                         int timeoutMs);

// Readies the memory allocator for a run that will hold up to about `bytes` at its peak and
// keep most of it to the end. With the GNU C library it then takes every block from the one
// heap and keeps what is freed for the blocks after, and the heap is grown at once by `bytes`
// (only an address range until it is used), whose pages the kernel may then back with huge
// pages: far fewer page faults and address translation misses for a large skeleton's arrays.
// Where a SideTask runs beside and there are two processors or more, the bytes from `backedFrom`
// to `backedTo` of the heap so grown are then given memory on a side task, in order, while the
// caller goes on: the first touch of a page costs the kernel its zeroing and, on a virtual
// machine, often the host's work of backing it, and the caller's thread no longer waits on that
// for the blocks it takes first. That task ends when it is done or at exit.
// Elsewhere it does nothing. Only the first call counts; call it before the large blocks.
void prepareMemory(std::uint64_t bytes, std::uint64_t backedFrom = 0, std::uint64_t backedTo = 0);

// Whether a SideTask runs on a thread of its own here. Not on Windows: the C++ library of the
// cross compiler has no threads, and the host's own need of one (counting a scene while it is
// being written) is only a matter of speed.
extern const bool kSideTasksRunBeside;

// Work the host does beside its own thread while that one waits on something else, such as the
// plug-in. The work may wait for more to do with waitUnlessFinishing; it is asked to come to an
// end by finish(). Where tasks do not run beside (kSideTasksRunBeside), the work runs all at once
// inside finish(), as if asked to end before it started.
//
// The work must not throw: it keeps what went wrong for its owner to look at after finish().
class SideTask {
 public:
  using Work = std::function<void(SideTask&)>;
  explicit SideTask(Work work);
  ~SideTask();  // finishes the work
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Asks the work to end and waits until it has. Called by the owner's thread; more calls do
  // nothing.
  void finish();

  // For the work: waits until finish() is called or `milliseconds` have passed; returns whether
  // finish() was called (then the work should do what is left and return).
  bool waitUnlessFinishing(int milliseconds);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Gives memory to the pages of the block from `data` for `bytes` (memory of this process that is
// about to be filled), on up to `threads` threads side by side, as the first writes would but
// without writing: the writes after it fault no more. Only the block's whole pages are backed;
// where the system has no such request (before Linux 5.14, Windows), it does nothing.
void backMemory(void* data, std::size_t bytes, unsigned threads);

// Gives the memory of freed blocks back to the system where the allocator keeps it (with the GNU
// C library: every arena, also one readied by prepareMemory, which is otherwise never given
// back). Elsewhere it does nothing.
void giveBackFreedMemory();

// Reads up to `room` bytes of the open `file` from byte `offset` on into `data`, without moving
// the file's own position, so that several threads may read parts of one open file at once.
// Returns how many bytes were read (fewer than `room` only at the end of the file); nothing on a
// read error, or where there is no such read (on Windows, where no side task runs beside).
std::optional<std::size_t> readFileAt(std::FILE* file, std::uint64_t offset, char* data,
                                      std::size_t room);

// Has the allocator give freed memory back to the system soon, for a run whose peak matters
// more than reusing its blocks: with the GNU C library every block of 128 KB or more is mapped
// on its own and unmapped when freed, and a heap's free top is trimmed past 1 MB, where the
// library would otherwise raise both thresholds as large blocks come and go and keep tens of
// megabytes freed by the threads in their arenas. Does nothing after prepareMemory, whose heap
// is kept to the end, and elsewhere.
void keepFreedMemoryShort();

// Runs job(0) to job(count - 1), each once, on up to `threads` threads at once (the caller's
// among them), and returns when every job has returned. The jobs must not throw. Where side tasks
// do not run beside (kSideTasksRunBeside), or no more threads can be started, the caller's thread
// runs them, in turn.
void runSideBySide(std::size_t count, unsigned threads,
                   const std::function<void(std::size_t)>& job);

}  // namespace rigmint::platform

#endif  // RIGMINT_PROGRAM_PLATFORM_PLATFORM_H
