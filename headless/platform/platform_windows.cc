#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "headless/platform/platform.h"

namespace rigmint::platform {
namespace {

// Narrow text is in the ANSI code page here, as in the command line and the C library's fopen.
std::wstring wide(const std::string& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Without a buffer the call only counts the wide characters needed. As the size is passed
  // explicitly, no terminating null is counted or written, and the result holds exactly the text.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, result.data(), length);
  return result;
}

// The way back from wide(), with the same two calls. A character that the code page lacks comes
// out as a substitute, so the result need not name the same file any more.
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
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
    text.replace(at, 2, subject);
    at += subject.size();
  }
  if (text.empty()) text = "unknown reason";
  return text + " (error " + std::to_string(code) + ")";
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
  // Read before the error mode is put back, since a later call may overwrite the thread's last
  // error.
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
    // A path that does not fit is cut and the full buffer size returned, so only a smaller length
    // means a whole path. The buffer starts at 260 characters and doubles: 520, 1040 and so on.
    if (length < size) {
      buffer.resize(length);
      return narrow(buffer);
    }
    buffer.resize(buffer.size() * 2);  // cut short: try again with more room
  }
}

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
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime}
                                                << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  }
  CloseHandle(file);
  return stamp;
}

bool isPathSeparator(char c) {
  // The colon counts because in "C:name" the file name begins right after the drive, with no slash
  // between.
  return c == '/' || c == '\\' || c == ':';
}

CreateResult createNewFile(const std::string& path, std::string& why) {
  // CREATE_NEW tests for the name and creates the file in one step, so of two programs asking for
  // the same name only one gets kCreated.
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return CreateResult::kTaken;
    why = errorText(code, path);
    return CreateResult::kFailed;
  }
  CloseHandle(file);
  return CreateResult::kCreated;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& why) {
  const std::wstring source = wide(from);
  HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = errorText(GetLastError(), from);
    return false;
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  const DWORD flushError = GetLastError();
  CloseHandle(file);
  if (!flushed) {
    why = errorText(flushError, from);
    return false;
  }
  // Folders can not be flushed here; the write-through move is what makes the rename last.
  if (MoveFileExW(source.c_str(), wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    why = errorText(GetLastError(), to);
    return false;
  }
  return true;
}

void setBinaryStandardOutput() {
  // Text already buffered must go out under the old mode. From then on '\n' is written as it
  // stands, with no '\r' put before it.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace rigmint::platform
