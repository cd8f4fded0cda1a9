#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/output_file_platform.h"

namespace photo2eo {
namespace {

// The console's control handler runs in a thread of its own.
std::mutex temporary_names_lock;

BOOL WINAPI on_console_event(DWORD /*event*/) {
  // Never released: the default handler ends the process next, and nothing
  // may be created or renamed before it does.
  temporary_names_lock.lock();
  remove_recorded_files();
  return FALSE;
}

}  // namespace

namespace platform {

int create_new(const std::string& path) {
  // Deletable while open, so that Ctrl-C can remove it.
  const HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST
            : GetLastError() == ERROR_PATH_NOT_FOUND ||
                    GetLastError() == ERROR_FILE_NOT_FOUND
                ? ENOENT
                : EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
  }
  return fd;
}

int open_in_place(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_BINARY);
}

int sync_file(int fd) { return _commit(fd); }

void remove_file(const char* path) { DeleteFileA(path); }

// Windows has symbolic links, but not as the programs' users make them.
std::string follow_links(const std::string& name) { return name; }

OutputTarget::Kind other_kind(unsigned mode) {
  return (mode & _S_IFMT) == _S_IFIFO ? OutputTarget::Kind::fifo
                                      : OutputTarget::Kind::absent;
}

OutputTarget::Kind unlisted_kind(const std::string& name) {
  // NUL, CON and pipes have no entry that stat finds; their handle tells.
  const HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return OutputTarget::Kind::absent;
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (type == FILE_TYPE_CHAR) {
    return OutputTarget::Kind::device;
  }
  if (type == FILE_TYPE_PIPE) {
    return OutputTarget::Kind::fifo;
  }
  return OutputTarget::Kind::absent;
}

bool same_existing(const OutputTarget& a, const OutputTarget& b) {
  std::error_code code;
  return std::filesystem::equivalent(a.name, b.name, code);
}

void keep_access(int /*fd*/, const OutputTarget& /*replaced*/) {}

bool regular_file(int /*fd*/) { return false; }

void hold_removing_signals() { temporary_names_lock.lock(); }

void release_removing_signals() { temporary_names_lock.unlock(); }

}  // namespace platform

std::string_view standard_stream(const std::string& /*name*/) {
  return {};  // Windows gives no file identity to compare
}

void release_fifos(const std::vector<std::string>& /*names*/) {}

void remove_temporary_files_on_signals() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace photo2eo
