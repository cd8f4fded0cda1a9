#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/output_file_platform.h"

namespace photo2eo {
namespace {

constexpr int k_removing_signals[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t held_from{};

extern "C" void on_removing_signal(int signal) {
  remove_recorded_files();
  // Dies of the signal, as the caller expects, once this handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

namespace platform {

int create_new(const std::string& path) {
  int fd = -1;
  do {
    // 0666 less the umask: what any new file gets.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_in_place(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int sync_file(int fd) {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

void remove_file(const char* path) { ::unlink(path); }

std::string follow_links(const std::string& name) {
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
}

OutputTarget::Kind other_kind(unsigned mode) {
  using Kind = OutputTarget::Kind;
  if (S_ISFIFO(mode)) {
    return Kind::fifo;
  }
  if (S_ISSOCK(mode)) {
    return Kind::socket;
  }
  if (S_ISBLK(mode)) {
    return Kind::block;
  }
  return Kind::absent;
}

OutputTarget::Kind unlisted_kind(const std::string& /*name*/) {
  return OutputTarget::Kind::absent;
}

bool same_existing(const OutputTarget& a, const OutputTarget& b) {
  // Not std::filesystem::equivalent, which tells nothing of two FIFOs.
  return a.device_id == b.device_id && a.inode == b.inode;
}

void keep_access(int fd, const OutputTarget& replaced) {
  // Only root may give it the old owner. Neither failing loses any text.
  if (::geteuid() == 0) {
    (void)::fchown(fd, replaced.owner, replaced.group);
  }
  (void)::fchmod(fd, replaced.mode);
}

bool regular_file(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) != 0 || S_ISREG(info.st_mode);
}

void hold_removing_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : k_removing_signals) {
    sigaddset(&set, signal);
  }
  sigprocmask(SIG_BLOCK, &set, &held_from);
}

void release_removing_signals() {
  sigprocmask(SIG_SETMASK, &held_from, nullptr);
}

}  // namespace platform

std::string_view standard_stream(const std::string& name) {
  const OutputTarget target = resolve_output(name);
  if (target.kind == OutputTarget::Kind::absent ||
      target.kind == OutputTarget::Kind::device) {
    return {};
  }
  for (const auto& [fd, stream] :
       {std::pair{1, "standard output"}, std::pair{2, "standard error"}}) {
    struct stat console {};
    if (::fstat(fd, &console) == 0 && !S_ISCHR(console.st_mode) &&
        target.device_id == static_cast<unsigned long long>(console.st_dev) &&
        target.inode == static_cast<unsigned long long>(console.st_ino)) {
      return stream;
    }
  }
  return {};
}

void release_fifos(const std::vector<std::string>& names) {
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
}

void remove_temporary_files_on_signals() {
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
}

}  // namespace photo2eo
