// Every message of the file rules: result files that cannot be created,
// written or put in place, and the lock of a base name. Tests and the README
// catalogue use the same functions.
#pragma once

#include <string>

namespace tarnwick::file_messages {

// A result file could not be created (exit status write_failed); reason in
// the system's words.
inline std::string cannot_create(const std::string& file, const std::string& reason) {
  return "Cannot create the result file " + file + ": " + reason;
}

// Writing a result file failed (exit status write_failed): a full disk, a
// file-size limit, an I/O error.
inline std::string write_failed(const std::string& file, const std::string& reason) {
  return "Writing the result file " + file + " failed: " + reason;
}
// Added when the files were already in place and were cut back.
inline const char* const cut_back = "; every result file was cut back to its last whole replicate";

// Putting the finished temporary file in place of the result file failed.
inline std::string cannot_replace(const std::string& file, const std::string& reason) {
  return "Cannot put the new result file in place of " + file + ": " + reason;
}

// Another run holds the lock of this base name (exit status write_failed).
inline std::string base_in_use(const std::string& basename, const std::string& holder) {
  return "The base name " + basename + " is in use by another run (" + holder +
         "); wait until it ends or choose another base name";
}
inline std::string holder_process(long pid) { return "process " + std::to_string(pid); }
inline const char* const holder_unknown = "a process starting up";
inline std::string cannot_lock(const std::string& lockfile, const std::string& reason) {
  return "Cannot create the lock file " + lockfile + ": " + reason;
}

}  // namespace tarnwick::file_messages
