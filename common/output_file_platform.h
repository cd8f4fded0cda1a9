#pragma once

#include <string>

#include "common/output_file.h"

// What output_file.cc asks of the system: output_file_posix.cc or
// output_file_windows.cc answers it, whichever the build compiles.
namespace photo2eo::platform {

// Creates `path` if it does not exist; the descriptor, or -1 with errno.
int create_new(const std::string& path);
// Opens a device or a FIFO for writing; the descriptor, or -1 with errno.
int open_in_place(const std::string& path);
// Puts the file's text on disk; 0, or -1 with errno.
int sync_file(int fd);
// Removes a temporary file; safe in a signal handler.
void remove_file(const char* path);

// The name that `name`'s symbolic links end at: the file a rename must
// replace for the link to stay a link.
std::string follow_links(const std::string& name);
// The kind of what stat found that is no file, directory or character
// device.
OutputTarget::Kind other_kind(unsigned mode);
// What a name that stat does not find stands for: nothing, or a device or a
// pipe without an entry.
OutputTarget::Kind unlisted_kind(const std::string& name);
// Whether two targets that both exist are the same file.
bool same_existing(const OutputTarget& a, const OutputTarget& b);
// Gives the temporary file `fd` the access of the file it replaces.
void keep_access(int fd, const OutputTarget& replaced);
// Whether `fd`, opened to be written in place, is a regular file after all.
bool regular_file(int fd);

// Holds off, and lets through again, the signals that remove the
// temporary files; not nested.
void hold_removing_signals();
void release_removing_signals();

}  // namespace photo2eo::platform

namespace photo2eo {

// Removes every temporary file whose name is recorded: what the signals do.
void remove_recorded_files();

}  // namespace photo2eo
