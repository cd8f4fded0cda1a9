#include "report/util/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "extract/descriptor.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <mutex>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace photo2eo {
namespace {

constexpr std::size_t k_buffer_size = std::size_t{1} << 20;

// Creates `path` if it does not exist; the descriptor, or -1 with errno.
int create_new(const std::string& path) {
#ifdef _WIN32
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
#else
  int fd = -1;
  do {
    // 0666 less the umask: what any new file gets.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

int open_in_place(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_WRONLY | _O_BINARY);
#else
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

int sync_file(int fd) {
#ifdef _WIN32
  return _commit(fd);
#else
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
#endif
}

// The names of the temporary files, where a signal handler can read them:
// fixed buffers, filled and cleared only while the signals are held off.
constexpr int k_slots = 8;
constexpr std::size_t k_slot_size = 4352;
struct TemporaryName {
  char name[k_slot_size];
  volatile std::sig_atomic_t used;
};
TemporaryName temporary_names[k_slots];

#ifdef _WIN32
// The console's control handler runs in a thread of its own.
std::mutex temporary_names_lock;
#else
constexpr int k_removing_signals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

// Holds off the signals that remove the temporary files, so that a
// temporary file never exists without its name recorded, and the renames
// happen all or not at all.
class SignalsHeld {
 public:
  SignalsHeld() {
#ifdef _WIN32
    temporary_names_lock.lock();
#else
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : k_removing_signals) {
      sigaddset(&set, signal);
    }
    sigprocmask(SIG_BLOCK, &set, &previous_);
#endif
  }
  ~SignalsHeld() {
#ifdef _WIN32
    temporary_names_lock.unlock();
#else
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
#endif
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
#ifndef _WIN32
  sigset_t previous_{};
#endif
};

void remove_recorded_files() {
  for (const TemporaryName& slot : temporary_names) {
    if (slot.used != 0) {
#ifdef _WIN32
      DeleteFileA(slot.name);
#else
      ::unlink(slot.name);
#endif
    }
  }
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD /*event*/) {
  // Never released: the default handler ends the process next, and nothing
  // may be created or renamed before it does.
  temporary_names_lock.lock();
  remove_recorded_files();
  return FALSE;
}
#else
extern "C" void on_removing_signal(int signal) {
  remove_recorded_files();
  // Dies of the signal, as the caller expects, once this handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}
#endif

// The name that `name`'s symbolic links end at: the file a rename must
// replace for the link to stay a link.
std::string follow_links(const std::string& name) {
#ifdef _WIN32
  return name;
#else
  std::filesystem::path path(name);
  // As many as the system follows before it gives up with ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      break;
    }
    std::error_code code;
    const std::filesystem::path next =
        std::filesystem::read_symlink(path, code);
    if (code) {
      break;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path.string();
#endif
}

}  // namespace

OutputTarget resolve_output(const std::string& name) {
  OutputTarget target;
  target.name = follow_links(name);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    target.error = errno == ENOENT ? 0 : errno;
#ifdef _WIN32
    // NUL, CON and pipes have no entry that stat finds; their handle tells.
    const HANDLE handle =
        CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(handle);
      CloseHandle(handle);
      if (type == FILE_TYPE_CHAR) {
        target.kind = OutputTarget::Kind::device;
      } else if (type == FILE_TYPE_PIPE) {
        target.kind = OutputTarget::Kind::fifo;
      }
    }
#endif
    return target;
  }
  target.device_id = static_cast<unsigned long long>(info.st_dev);
  target.inode = static_cast<unsigned long long>(info.st_ino);
  using Kind = OutputTarget::Kind;
  const auto mode = static_cast<unsigned>(info.st_mode);
  if (S_ISREG(mode)) {
    target.kind = Kind::file;
    target.mode = mode & 07777U;
    target.owner = static_cast<unsigned>(info.st_uid);
    target.group = static_cast<unsigned>(info.st_gid);
  } else if (S_ISDIR(mode)) {
    target.kind = Kind::directory;
  } else if (S_ISCHR(mode)) {
    target.kind = Kind::device;
#ifndef _WIN32
  } else if (S_ISFIFO(mode)) {
    target.kind = Kind::fifo;
  } else if (S_ISSOCK(mode)) {
    target.kind = Kind::socket;
  } else if (S_ISBLK(mode)) {
    target.kind = Kind::block;
#else
  } else if ((mode & _S_IFMT) == _S_IFIFO) {
    target.kind = Kind::fifo;
#endif
  }
  return target;
}

void release_fifos(const std::vector<std::string>& names) {
#ifndef _WIN32
  bool reader_seen = false;
  for (const std::string& name : names) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
      continue;
    }
    // ENXIO: no reader waits. After one did, a reader may still be on its
    // way to this one; a second is long enough for a process to open it.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        reader_seen = true;
        break;
      }
      if (errno != ENXIO || !reader_seen) {
        break;
      }
      ::usleep(10000);
    }
  }
#else
  (void)names;
#endif
}

void remove_temporary_files_on_signals() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  for (const int signal : k_removing_signals) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 ||
        previous.sa_handler == SIG_IGN) {
      continue;  // nohup and background jobs ignore some on purpose
    }
    struct sigaction action {};
    action.sa_handler = on_removing_signal;
    sigemptyset(&action.sa_mask);
    for (const int other : k_removing_signals) {
      sigaddset(&action.sa_mask, other);
    }
    sigaction(signal, &action, nullptr);
  }
#endif
}

DescriptorBuffer::DescriptorBuffer()
    : buffer_(std::make_unique_for_overwrite<char[]>(k_buffer_size)) {
  setp(buffer_.get(), buffer_.get() + k_buffer_size);
}

bool DescriptorBuffer::write_out(const char* data, std::size_t size) {
  if (error_ == 0) {
    error_ = write_all(fd_, data, size);
  }
  return error_ == 0;
}

bool DescriptorBuffer::flush_all() {
  const bool written =
      write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.get(), buffer_.get() + k_buffer_size);
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!flush_all()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* data,
                                         std::streamsize size) {
  const auto n = static_cast<std::size_t>(size);
  // Large text goes out as it is, without a copy.
  if (n >= k_buffer_size / 2) {
    return flush_all() && write_out(data, n) ? size : 0;
  }
  if (n <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(size));
    return size;
  }
  if (!flush_all()) {
    return 0;
  }
  std::memcpy(pptr(), data, n);
  pbump(static_cast<int>(size));
  return size;
}

OutputFile::~OutputFile() {
  close_descriptor();
  if (!temporary_.empty() && !committed_) {
    const SignalsHeld held;
#ifdef _WIN32
    _unlink(temporary_.c_str());
#else
    ::unlink(temporary_.c_str());
#endif
    forget_temporary();
  }
}

void OutputFile::close_descriptor() {
  if (fd_ >= 0) {
    photo2eo::close_descriptor(fd_);
    fd_ = -1;
  }
}

void OutputFile::forget_temporary() {
  if (slot_ >= 0) {
    temporary_names[slot_].used = 0;
    slot_ = -1;
  }
}

bool OutputFile::prepare(std::string& error) {
  resolved_ = resolve_output(target_);
  if (resolved_.error != 0) {
    error = std::strerror(resolved_.error);  // a loop of links, say
    return false;
  }
  using Kind = OutputTarget::Kind;
  switch (resolved_.kind) {
    case Kind::device:
    case Kind::fifo:
      return true;
    case Kind::directory:
      error = std::strerror(EISDIR);
      return false;
    case Kind::socket:
      error = "it is a socket, not a file";
      return false;
    case Kind::block:
      error = "it is a block device, not a file";
      return false;
    case Kind::absent:
    case Kind::file:
      break;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        resolved_.name + ".tmp" + std::to_string(random() % 1000000);
    const SignalsHeld held;
    int slot = 0;
    while (slot < k_slots && temporary_names[slot].used != 0) {
      ++slot;
    }
    if (slot < k_slots && candidate.size() >= k_slot_size) {
      error = std::strerror(ENAMETOOLONG);
      return false;
    }
    const int fd = create_new(candidate);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(candidate);
      if (slot < k_slots) {
        std::memcpy(temporary_names[slot].name, temporary_.c_str(),
                    temporary_.size() + 1);
        temporary_names[slot].used = 1;
        slot_ = slot;
      }
      buffer_.attach(fd);
      begun_ = true;
#ifndef _WIN32
      if (resolved_.kind == Kind::file) {
        // The replacement keeps the old file's access; only root may give
        // it the old owner. Neither failing loses any text.
        if (::geteuid() == 0) {
          (void)::fchown(fd, resolved_.owner, resolved_.group);
        }
        (void)::fchmod(fd, resolved_.mode);
      }
#endif
      return true;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = std::strerror(EEXIST);
  return false;
}

bool OutputFile::begin(std::string& error) {
  if (begun_) {
    return true;
  }
  begun_ = true;
  const int fd = open_in_place(target_);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
#ifndef _WIN32
  // Made a file since it was looked at: written over, it would keep the rest
  // of its old text.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) {
    photo2eo::close_descriptor(fd);
    error = "it became a regular file while the project was read";
    return false;
  }
#endif
  fd_ = fd;
  buffer_.attach(fd);
  return true;
}

bool OutputFile::finish(std::string& error) {
  int failure = 0;
  if (!buffer_.flush_all() || stream_.bad()) {
    failure = buffer_.error() != 0 ? buffer_.error() : EIO;
  } else if (!in_place() && sync_file(fd_) != 0) {
    failure = errno;
  }
  const int fd = fd_;
  fd_ = -1;
  if (photo2eo::close_descriptor(fd) != 0 && failure == 0) {
    failure = errno;
  }
  if (failure != 0) {
    error = std::strerror(failure);
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (in_place()) {
    return true;
  }
  std::error_code code;
  // Replaces an existing target, on Windows too.
  std::filesystem::rename(temporary_, resolved_.name, code);
  if (code) {
    error = code.message();
    return false;
  }
  committed_ = true;
  forget_temporary();
  return true;
}

bool finish_and_commit(const std::vector<OutputFile*>& outputs,
                       std::string& error) {
  std::string reason;
  for (OutputFile* output : outputs) {
    if (!output->in_place() && !output->finish(reason)) {
      error = output->target() + ": " + reason;
      return false;
    }
  }
  const SignalsHeld held;
  std::vector<const OutputFile*> replaced;
  for (OutputFile* output : outputs) {
    if (!output->commit(reason)) {
      error = output->target() + ": " + reason;
      if (!replaced.empty()) {
        error += " (";
        for (std::size_t r = 0; r < replaced.size(); ++r) {
          error += (r == 0 ? "" : ", ") + replaced[r]->target();
        }
        error += replaced.size() == 1 ? " was already replaced)"
                                      : " were already replaced)";
      }
      return false;
    }
    if (!output->in_place()) {
      replaced.push_back(output);
    }
  }
  return true;
}

}  // namespace photo2eo
