/*
 * Writes each output either to a temporary file beside the resolved target, later renamed over it,
 * or straight into a device or FIFO. resolve_output classifies the name. OutputFile::prepare
 * chooses the path and creates the temporary, begin opens an in-place target, finish flushes the
 * DescriptorBuffer and closes, and commit renames. Temporary names go into a fixed table that the
 * signal handlers read through remove_recorded_files. Every change to that table, and every
 * rename, happens while SignalsHeld blocks those signals.
 */
#include "common/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "common/output_file_platform.h"
#include "extract/descriptor.h"

namespace photo2eo {
namespace {

// 1 MiB; xsputn sends any text of half this size or more past the buffer.
constexpr std::size_t k_buffer_size = std::size_t{1} << 20;

// The names of the temporary files, where a signal handler can read them:
// fixed buffers, filled and cleared only while the signals are held off.
constexpr int k_slots = 8;
// A name must fit with its terminator. When all 8 slots are in use, the file is still created but
// not recorded.
constexpr std::size_t k_slot_size = 4352;
struct TemporaryName {
  char name[k_slot_size];
  volatile std::sig_atomic_t used;
};
TemporaryName temporary_names[k_slots];

// Holds off the signals that remove the temporary files, so that a
// temporary file never exists without its name recorded, and the renames
// happen all or not at all.
class SignalsHeld {
 public:
  SignalsHeld() { platform::hold_removing_signals(); }
  ~SignalsHeld() { platform::release_removing_signals(); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace

// Reads only the fixed buffers and the `used` flags and allocates nothing, so a signal handler can
// run it.
void remove_recorded_files() {
  for (const TemporaryName& slot : temporary_names) {
    if (slot.used != 0) {
      platform::remove_file(slot.name);
    }
  }
}

OutputTarget resolve_output(const std::string& name) {
  OutputTarget target;
  target.name = platform::follow_links(name);
  struct stat info {};
  // stat follows links. ENOENT means a new file, with error 0; any other errno is kept for prepare
  // to report.
  if (::stat(name.c_str(), &info) != 0) {
    target.error = errno == ENOENT ? 0 : errno;
    target.kind = platform::unlisted_kind(name);
    return target;
  }
  target.device_id = static_cast<unsigned long long>(info.st_dev);
  target.inode = static_cast<unsigned long long>(info.st_ino);
  using Kind = OutputTarget::Kind;
  const auto mode = static_cast<unsigned>(info.st_mode);
  if (S_ISREG(mode)) {
    target.kind = Kind::file;
    // 07777 keeps the setuid, setgid and sticky bits as well, for keep_access.
    target.mode = mode & 07777U;
    target.owner = static_cast<unsigned>(info.st_uid);
    target.group = static_cast<unsigned>(info.st_gid);
  } else if (S_ISDIR(mode)) {
    target.kind = Kind::directory;
  } else if (S_ISCHR(mode)) {
    target.kind = Kind::device;
  } else {
    target.kind = platform::other_kind(mode);
  }
  return target;
}

bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  using Kind = OutputTarget::Kind;
  const OutputTarget ta = resolve_output(a);
  const OutputTarget tb = resolve_output(b);
  if (ta.kind == Kind::device || tb.kind == Kind::device) {
    return false;
  }
  if (ta.kind != Kind::absent && tb.kind != Kind::absent) {
    return platform::same_existing(ta, tb);
  }
  if (ta.kind != Kind::absent || tb.kind != Kind::absent) {
    return false;
  }
  // Neither exists: the final names must match and their directories be the same. "out.csv" and
  // "./out.csv" both get directory "." and match; equivalent on a missing directory gives false
  // through `code`.
  std::error_code code;
  const fs::path pa(ta.name);
  const fs::path pb(tb.name);
  const auto directory = [](const fs::path& p) {
    return p.parent_path().empty() ? fs::path(".") : p.parent_path();
  };
  return pa.filename() == pb.filename() &&
         fs::equivalent(directory(pa), directory(pb), code);
}

DescriptorBuffer::DescriptorBuffer()
    : buffer_(std::make_unique_for_overwrite<char[]>(k_buffer_size)) {
  setp(buffer_.get(), buffer_.get() + k_buffer_size);
}

// After the first failure nothing more is written and every call returns false.
bool DescriptorBuffer::write_out(const char* data, std::size_t size) {
  if (error_ == 0) {
    error_ = write_all(fd_, data, size);
  }
  return error_ == 0;
}

bool DescriptorBuffer::flush_all() {
  const bool written =
      write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The put area is reset even after a failure, so pending text is dropped and later output still
  // has room.
  setp(buffer_.get(), buffer_.get() + k_buffer_size);
  return written;
}

// Called when the put area is full. The flush empties it, then `c` takes the first freed place.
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
    // Returning 0 makes the ostream set badbit, which finish checks.
    return flush_all() && write_out(data, n) ? size : 0;
  }
  if (n <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(size));
    return size;
  }
  // `n` is below half the buffer here, so it always fits once the buffer is empty.
  if (!flush_all()) {
    return 0;
  }
  std::memcpy(pptr(), data, n);
  pbump(static_cast<int>(size));
  return size;
}

// An uncommitted temporary is removed and its slot freed together, so a handler never sees a freed
// slot with the file still there.
OutputFile::~OutputFile() {
  close_descriptor();
  if (!temporary_.empty() && !committed_) {
    const SignalsHeld held;
    platform::remove_file(temporary_.c_str());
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
  // Up to 100 names such as "rows.csv.tmp483920". Exclusive creation fails with EEXIST on a clash,
  // and only that error tries another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        resolved_.name + ".tmp" + std::to_string(random() % 1000000);
    // Held across the slot search, the creation and the recording, so a signal never finds the
    // file without its name.
    const SignalsHeld held;
    int slot = 0;
    while (slot < k_slots && temporary_names[slot].used != 0) {
      ++slot;
    }
    if (slot < k_slots && candidate.size() >= k_slot_size) {
      error = std::strerror(ENAMETOOLONG);
      return false;
    }
    const int fd = platform::create_new(candidate);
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
      // Set so that begin() does nothing for a replaced target.
      begun_ = true;
      if (resolved_.kind == Kind::file) {
        // The replacement keeps the old file's access.
        platform::keep_access(fd, resolved_);
      }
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
  // Marked before the open, so ReleaseUnwritten skips this name even when the open fails.
  begun_ = true;
  const int fd = platform::open_in_place(target_);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Made a file since it was looked at: written over, it would keep the rest
  // of its old text.
  if (platform::regular_file(fd)) {
    photo2eo::close_descriptor(fd);
    error = "it became a regular file while the project was read";
    return false;
  }
  fd_ = fd;
  buffer_.attach(fd);
  return true;
}

bool OutputFile::finish(std::string& error) {
  int failure = 0;
  // A failed write reports the buffer's kept errno, or EIO when only the stream is bad. Only a
  // temporary file is synced.
  if (!buffer_.flush_all() || stream_.bad()) {
    failure = buffer_.error() != 0 ? buffer_.error() : EIO;
  } else if (!in_place() && platform::sync_file(fd_) != 0) {
    failure = errno;
  }
  const int fd = fd_;
  // Cleared before closing, so the destructor never closes this descriptor a second time, even
  // when close fails.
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
  // Keeps the destructor from removing the temporary name after the rename.
  committed_ = true;
  forget_temporary();
  return true;
}

// Every finish (flush, sync, close) happens before any rename, so a write failure leaves all
// targets untouched.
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
  // Only renamed outputs are listed. If rows.csv is replaced and page.html fails, the message is
  // "page.html: reason (rows.csv was already replaced)".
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

ReleaseUnwritten::~ReleaseUnwritten() {
  std::vector<std::string> names;
  for (const OutputFile* output : outputs_) {
    // Begun outputs were opened already; release_fifos itself skips names that are not FIFOs.
    if (!output->begun()) {
      names.push_back(output->target());
    }
  }
  release_fifos(names);
}

}  // namespace photo2eo
