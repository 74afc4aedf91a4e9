#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "program/platform/platform.h"

namespace rigmint::platform {

ModuleHandle loadModule(const std::string& path, std::string& why) {
  // A name without a slash would be searched for on the library path, not taken as a file.
  const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    why = error != nullptr ? error : "unknown reason";
  }
  return handle;
}

void* moduleSymbol(ModuleHandle module, const char* name) {
  dlerror();
  return dlsym(module, name);
}

void unloadModule(ModuleHandle module) {
  if (module != nullptr) dlclose(module);
}

std::string executablePath(const std::string& fallback) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? fallback : self.string();
}

namespace {

FileStamp stampOf(const struct stat& s) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.regular = S_ISREG(s.st_mode);
  stamp.directory = S_ISDIR(s.st_mode);
  stamp.volume = static_cast<std::uint64_t>(s.st_dev);
  stamp.file = static_cast<std::uint64_t>(s.st_ino);
  stamp.modified = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  stamp.size = static_cast<std::uint64_t>(s.st_size);
  return stamp;
}

}  // namespace

FileStamp fileStamp(const std::string& path) {
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) return {};
  return stampOf(s);
}

FileStamp fileStamp(std::FILE* file) {
  struct stat s {};
  if (fstat(fileno(file), &s) != 0) return {};
  return stampOf(s);
}

bool isPathSeparator(char c) {
  return c == '/';
}

CreateResult createNewFile(const std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return CreateResult::kTaken;
    why = std::strerror(errno);
    return CreateResult::kFailed;
  }
  close(fd);
  return CreateResult::kCreated;
}

namespace {

// Flushes what was written to the file or folder at `path` to its device. File systems that
// can not (EINVAL, ENOTSUP) keep what they have.
bool flushToDevice(const std::string& path, int flags, std::string& why) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool flushed = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!flushed) why = std::strerror(errno);
  close(fd);
  return flushed;
}

}  // namespace

bool replaceFile(const std::string& from, const std::string& to, std::string& why) {
  // Only a file that replaces another is flushed: there a power cut soon after the rename could
  // leave the old name on fewer bytes than were written, and a good file would be lost. A new
  // name has nothing to lose, and is written as any program writes a new file.
  struct stat existing;
  const bool replacing = stat(to.c_str(), &existing) == 0;
  if (replacing && !flushToDevice(from, O_RDONLY, why)) return false;
  // Named before the rename: once it is done nothing may fail (memory running out, say), or
  // a replaced file would be reported as not written.
  std::string folder = std::filesystem::path(to).parent_path().string();
  if (folder.empty()) folder.push_back('.');  // not = ".": g++ 12 at -O3 warns falsely (-Wrestrict)
  std::string ignored;
  ignored.reserve(64);  // room for any reason, so that the flush after the rename allocates nothing
  if (rename(from.c_str(), to.c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!replacing) return true;
  // The rename is done; flushing the folder only makes it last a power cut.
  flushToDevice(folder, O_RDONLY | O_DIRECTORY, ignored);
  return true;
}

void setBinaryStandardOutput() {}

void setBinaryStandardInput() {}

bool isTerminal(int stream) {
  return isatty(stream) == 1;
}

unsigned processorCount() {
#ifdef CPU_COUNT
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

namespace {

// The children startChild started and waitForChild has not yet seen end, for the handler.
constexpr std::size_t kChildPlaces = 1024;
std::array<std::atomic<pid_t>, kChildPlaces> runningChildren{};

void rememberChild(pid_t pid) {
  for (std::atomic<pid_t>& place : runningChildren) {
    pid_t expected = 0;
    if (place.compare_exchange_strong(expected, pid)) return;
  }
}

void forgetChild(pid_t pid) {
  for (std::atomic<pid_t>& place : runningChildren) {
    pid_t expected = pid;
    if (place.compare_exchange_strong(expected, 0)) return;
  }
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void removeFile(const char* path) {
  unlink(path);
}

// Only async-signal-safe calls: unlink, kill, waitpid, sigaction, sigprocmask, raise.
void onEndingSignal(int signal) {
  visitRememberedTemporaries(removeFile);
  const int passed = signal == SIGPIPE ? SIGTERM : signal;
  for (std::atomic<pid_t>& place : runningChildren) {
    const pid_t pid = place.load();
    if (pid > 0) kill(pid, passed);
  }
  for (std::atomic<pid_t>& place : runningChildren) {
    const pid_t pid = place.load();
    if (pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

// The signals the handler takes, blocked on threads other than the program's own: the handler
// then runs on that thread alone, between two of its steps, never beside them.
sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

CreateResult createTemporaryFile(const std::string& path, std::string& why, int& place) {
  const sigset_t ending = endingSignalSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const CreateResult result = createNewFile(path, why);
  place = result == CreateResult::kCreated ? rememberTemporary(path) : -1;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

void handleEndingSignals() {
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  action.sa_mask = endingSignalSet();  // one handler at a time: a second signal waits
  for (const int s : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) != 0) continue;
    // A signal the process was started ignoring (nohup, a background job) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

ChildId startChild(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outPath, const std::string& errPath, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The ending signals wait until the child is remembered, so that one that comes meanwhile
  // reaches it too; the child starts with the signal mask this process had before.
  const sigset_t ending = endingSignalSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &before);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) rememberChild(pid);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (error != 0) {
    why = std::strerror(error);
    return 0;
  }
  return pid;
}

std::size_t waitForChild(const std::vector<ChildId>& children, int& status, std::string& why,
                         int timeoutMs) {
  int waited = 0;
  for (;;) {
    int raw = 0;
    const pid_t pid = waitpid(-1, &raw, timeoutMs < 0 ? 0 : WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid == 0) {  // none has ended yet
      if (waited >= timeoutMs) return children.size();
      usleep(10000);
      waited += 10;
      continue;
    }
    if (pid > 0) forgetChild(pid);
    const auto found = std::find(children.begin(), children.end(), pid);
    if (pid < 0 || found == children.end()) {
      if (pid < 0) {
        why = std::strerror(errno);
        status = 1;
        return children.empty() ? 0 : children.size() - 1;
      }
      continue;  // not one of these
    }
    if (WIFEXITED(raw)) {
      status = WEXITSTATUS(raw);
    } else {
      status = 1;
      why = WIFSIGNALED(raw) ? std::string("ended by signal ") + std::to_string(WTERMSIG(raw))
                             : "ended abnormally";
    }
    return static_cast<std::size_t>(found - children.begin());
  }
}

#ifdef __GLIBC__
namespace {

// The side task that gives the prepared heap its memory; finished, if it is still at work, when
// the program ends.
std::unique_ptr<SideTask> backingTask;

// Has the kernel give memory to the pages of [from, to) in steps of `step` bytes, from the
// start, on a side task: as a first write would, but without writing, so the blocks the caller
// takes meanwhile are not disturbed. Kernels without the request (before Linux 5.14) refuse it,
// and the task then just ends.
void backOnSideTask(std::uintptr_t from, std::uintptr_t to, std::uintptr_t step) {
#ifdef MADV_POPULATE_WRITE
  if (to <= from || processorCount() < 2) return;
  try {
    backingTask = std::make_unique<SideTask>([from, to, step](SideTask& task) {
      for (std::uintptr_t at = from; at < to; at += step) {
        if (task.waitUnlessFinishing(0)) return;
        const std::size_t size = static_cast<std::size_t>(std::min(step, to - at));
        if (madvise(reinterpret_cast<void*>(at), size, MADV_POPULATE_WRITE) != 0) return;
      }
    });
  } catch (...) {
    // No thread: the pages get their memory when they are first used, as they would anyway.
  }
#else
  (void)from;
  (void)to;
  (void)step;
#endif
}

}  // namespace
#endif

#ifdef __GLIBC__
namespace {
bool prepared = false;  // prepareMemory has readied the heap
}  // namespace
#endif

void prepareMemory(std::uint64_t bytes, std::uint64_t backedFrom, std::uint64_t backedTo) {
#ifdef __GLIBC__
  if (prepared) return;
  prepared = true;
  // Far more than a 32-bit process should set aside in one piece of its address space.
  constexpr std::uint64_t kMost = sizeof(void*) >= 8 ? std::uint64_t{1} << 34 : 256u << 20;
  const std::size_t size = static_cast<std::size_t>(std::min(bytes, kMost));
  mallopt(M_MMAP_MAX, 0);              // every block from the heap, which is kept ...
  mallopt(M_TRIM_THRESHOLD, INT_MAX);  // ... and never given back before the end
  char* const before = static_cast<char*>(sbrk(0));
  void* volatile block = std::malloc(size);  // grows the heap by `size` ...
  char* const after = static_cast<char*>(sbrk(0));
  std::free(block);  // ... which stays free in it, untouched
  if (block == nullptr || before == reinterpret_cast<char*>(-1) || after <= before) return;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  const std::uintptr_t from =
      (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  const std::uint64_t room = to - from;
  // An offset into the room as an address, down to a whole huge page.
  const auto at = [&](std::uint64_t offset) {
    const std::uint64_t inside = std::min(offset, room) & ~std::uint64_t{kHugePage - 1};
    return from + static_cast<std::uintptr_t>(inside);
  };
  backOnSideTask(at(backedFrom), at(backedTo), kHugePage);
#else
  (void)bytes;
  (void)backedFrom;
  (void)backedTo;
#endif
}

const bool kSideTasksRunBeside = true;

struct SideTask::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool finishing = false;
  std::thread thread;
};

SideTask::SideTask(Work work) : state_(std::make_unique<State>()) {
  // The thread starts with the signal mask of the one that makes it: the ending signals are
  // blocked for the start, so the new thread keeps them blocked, and then let through again.
  const sigset_t ending = endingSignalSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  try {
    state_->thread = std::thread([this, work = std::move(work)] { work(*this); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

SideTask::~SideTask() {
  finish();
}

void SideTask::finish() {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->finishing = true;
  }
  state_->wake.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

bool SideTask::waitUnlessFinishing(int milliseconds) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return state_->finishing; });
}

void backMemory(void* data, std::size_t bytes, unsigned threads) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (start + page - 1) & ~(page - 1);
  const std::uintptr_t to = (start + bytes) & ~(page - 1);
  if (to <= from) return;
  // Slices of a few megabytes, each thread taking the next.
  constexpr std::uintptr_t kSlice = std::uintptr_t{4} << 20;
  const std::size_t slices = static_cast<std::size_t>((to - from + kSlice - 1) / kSlice);
  runSideBySide(slices, threads, [&](std::size_t k) {
    const std::uintptr_t at = from + k * kSlice;
    madvise(reinterpret_cast<void*>(at), static_cast<std::size_t>(std::min(kSlice, to - at)),
            MADV_POPULATE_WRITE);
  });
#else
  (void)data;
  (void)bytes;
  (void)threads;
#endif
}

void giveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::optional<std::size_t> readFileAt(std::FILE* file, std::uint64_t offset, char* data,
                                      std::size_t room) {
  const int fd = fileno(file);
  if (fd < 0) return std::nullopt;
  std::size_t done = 0;
  while (done < room) {
    const std::uint64_t at = offset + done;
    // An offset this build's off_t can not hold (a 32-bit build without large files) is no read.
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::nullopt;
    const ssize_t n = pread(fd, data + done, room - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void keepFreedMemoryShort() {
#ifdef __GLIBC__
  if (prepared) return;
  // Either setting also keeps the library from moving the thresholds itself.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

void runSideBySide(std::size_t count, unsigned threads,
                   const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  if (wanted > 1) {
    // As for a side task: the helpers start with the ending signals blocked and keep them so.
    const sigset_t ending = endingSignalSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    try {
      helpers.reserve(wanted - 1);
      while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
    } catch (...) {
      // No more threads: those started and this one share the jobs.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace rigmint::platform
