#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "program/platform/platform.h"

namespace rigmint::platform {
namespace {

// Narrow text is in the ANSI code page here, as in the command line and the C library's fopen.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, result.data(), length);
  return result;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

// The system's text for an error code, with the code itself; `subject` stands for the "%1" some
// of the texts hold.
std::string errorText(DWORD code, const std::string& subject) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : "";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
    text.replace(at, 2, subject);
    at += subject.size();
  }
  if (text.empty()) text = "unknown reason";
  return text + " (error " + std::to_string(code) + ")";
}

// The reason a file could not be made or replaced. The reasons a user meets there are given in
// the words of the POSIX build, so that both builds say the same of the same failure; any other
// is the system's own text.
std::string fileErrorText(DWORD code, const std::string& subject) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    default:
      return errorText(code, subject);
  }
}

}  // namespace

ModuleHandle loadModule(const std::string& path, std::string& why) {
  // A name without a folder would be searched for on the DLL search path, and one without an
  // extension would get ".dll" added; a full path with a trailing dot is taken as it stands.
  std::error_code error;
  const std::filesystem::path given(wide(path));
  const std::filesystem::path full = std::filesystem::absolute(given, error);
  std::wstring name = (error ? given : full).wstring();
  if (std::filesystem::path(name).extension().empty()) name += L'.';
  // No dialog box for a module that can not be loaded: the reason goes into the message.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(name.c_str());
  const DWORD code = GetLastError();
  SetErrorMode(oldMode);
  if (module == nullptr) why = errorText(code, path);
  return reinterpret_cast<ModuleHandle>(module);
}

void* moduleSymbol(ModuleHandle module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void unloadModule(ModuleHandle module) {
  if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

std::string executablePath(const std::string& fallback) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return fallback;
    if (length < size) {
      buffer.resize(length);
      return narrow(buffer);
    }
    buffer.resize(buffer.size() * 2);  // cut short: try again with more room
  }
}

namespace {

// The identity, last write and size of an open file on a disk.
void readInformation(const BY_HANDLE_FILE_INFORMATION& info, FileStamp& stamp) {
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

}  // namespace

FileStamp fileStamp(const std::string& path) {
  FileStamp stamp;
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return stamp;
  stamp.exists = true;
  stamp.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Opened for no access at all, only to read what the file is; folders need backup semantics.
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return stamp;
  BY_HANDLE_FILE_INFORMATION info{};
  // A device (NUL, CON) or a pipe is no file on a disk.
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0) {
    stamp.regular = !stamp.directory;
    readInformation(info, stamp);
  }
  CloseHandle(file);
  return stamp;
}

FileStamp fileStamp(std::FILE* file) {
  FileStamp stamp;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(handle, &info) == 0)
    return stamp;
  stamp.exists = true;
  stamp.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  stamp.regular = !stamp.directory;
  readInformation(info, stamp);
  return stamp;
}

bool isPathSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

CreateResult createNewFile(const std::string& path, std::string& why) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return CreateResult::kTaken;
    why = fileErrorText(code, path);
    return CreateResult::kFailed;
  }
  CloseHandle(file);
  return CreateResult::kCreated;
}

// The console control handler runs on a thread of its own, so there is nothing to hold back
// here: a Ctrl+C in between leaves the file, as one before the handler is set would.
CreateResult createTemporaryFile(const std::string& path, std::string& why, int& place) {
  const CreateResult result = createNewFile(path, why);
  place = result == CreateResult::kCreated ? rememberTemporary(path) : -1;
  return result;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& why) {
  const std::wstring source = wide(from);
  const std::wstring target = wide(to);
  // Only a file that replaces another is flushed (see the POSIX side).
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
      why = fileErrorText(GetLastError(), to);
      return false;
    }
    return true;
  }
  HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = fileErrorText(GetLastError(), from);
    return false;
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  const DWORD flushError = GetLastError();
  CloseHandle(file);
  if (!flushed) {
    why = fileErrorText(flushError, from);
    return false;
  }
  // Folders can not be flushed here; the write-through move is what makes the rename last.
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    why = fileErrorText(GetLastError(), to);
    return false;
  }
  return true;
}

void setBinaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void setBinaryStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
}

bool isTerminal(int stream) {
  HANDLE handle = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

unsigned processorCount() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

namespace {

void removeFile(const char* path) {
  DeleteFileA(path);
}

// Runs on a thread of its own that the system starts for the event. Returning FALSE lets the
// next handler, in the end the system's, end the process.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
    visitRememberedTemporaries(removeFile);
  return FALSE;
}

}  // namespace

void handleEndingSignals() {
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

namespace {

// One argument as the C runtime's command-line parser reads it back: in quotes when it needs
// them, with the backslashes before a quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') ++i, ++backslashes;
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

HANDLE openInherited(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildId startChild(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outPath, const std::string& errPath, std::string& why) {
  std::wstring line;
  appendQuoted(line, wide(program));
  for (const std::string& a : args) appendQuoted(line, wide(a));
  HANDLE in = openInherited("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = openInherited(outPath, GENERIC_WRITE, TRUNCATE_EXISTING);
  HANDLE err = openInherited(errPath, GENERIC_WRITE, TRUNCATE_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  BOOL started = FALSE;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    started = CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process);
  }
  const DWORD code = GetLastError();
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (!started) {
    why = errorText(code, program);
    return 0;
  }
  CloseHandle(process.hThread);
  return reinterpret_cast<ChildId>(process.hProcess);
}

std::size_t waitForChild(const std::vector<ChildId>& children, int& status, std::string& why,
                         int timeoutMs) {
  // One wait takes at most MAXIMUM_WAIT_OBJECTS handles: look at them in groups until one ends.
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (timeoutMs >= 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(timeoutMs)) {
      return children.size();
    }
    for (std::size_t first = 0; first < children.size(); first += MAXIMUM_WAIT_OBJECTS) {
      const std::size_t count =
          std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, children.size() - first);
      std::vector<HANDLE> handles;
      for (std::size_t i = 0; i < count; ++i) {
        handles.push_back(reinterpret_cast<HANDLE>(children[first + i]));
      }
      DWORD timeout = children.size() <= MAXIMUM_WAIT_OBJECTS ? INFINITE : 50;
      if (timeoutMs >= 0) timeout = std::min<DWORD>(timeout, static_cast<DWORD>(timeoutMs));
      const DWORD result =
          WaitForMultipleObjects(static_cast<DWORD>(count), handles.data(), FALSE, timeout);
      if (result == WAIT_TIMEOUT) continue;
      if (result == WAIT_FAILED) {
        why = errorText(GetLastError(), "");
        status = 1;
        return first;
      }
      const std::size_t index = first + (result - WAIT_OBJECT_0);
      HANDLE process = reinterpret_cast<HANDLE>(children[index]);
      DWORD code = 1;
      GetExitCodeProcess(process, &code);
      CloseHandle(process);
      status = static_cast<int>(code);
      return index;
    }
  }
}

void prepareMemory(std::uint64_t, std::uint64_t, std::uint64_t) {}

const bool kSideTasksRunBeside = false;

struct SideTask::State {
  Work work;
  bool finished = false;
};

SideTask::SideTask(Work work) : state_(std::make_unique<State>()) {
  state_->work = std::move(work);
}

SideTask::~SideTask() {
  finish();
}

void SideTask::finish() {
  if (state_->finished) return;
  state_->finished = true;
  state_->work(*this);
}

bool SideTask::waitUnlessFinishing(int) {
  return true;
}

void backMemory(void*, std::size_t, unsigned) {}

void giveBackFreedMemory() {}

std::optional<std::size_t> readFileAt(std::FILE*, std::uint64_t, char*, std::size_t) {
  return std::nullopt;
}

void keepFreedMemoryShort() {}

void runSideBySide(std::size_t count, unsigned, const std::function<void(std::size_t)>& job) {
  for (std::size_t i = 0; i < count; ++i) job(i);
}

}  // namespace rigmint::platform
