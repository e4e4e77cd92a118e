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
// Something at the lock file's name that a lock may not use (exit status
// write_failed): never followed, read or truncated.
inline std::string lock_refused(const std::string& lockfile, const std::string& why) {
  return "Cannot use the lock file " + lockfile + ": " + why +
         "; a lock file must be a regular file of your own (remove it if nothing is running)";
}
inline const char* const lock_is_link = "it is a symbolic link";
inline const char* const lock_not_regular = "it is not a regular file";
inline const char* const lock_not_ours = "it belongs to another user";
inline const char* const lock_has_other_names = "it has other names (hard links)";

// A single output file (a table, an observed row); `what` names its kind,
// "table file" say.
inline std::string output_is_input(const std::string& what, const std::string& file,
                                   const std::string& kind, const std::string& input) {
  return "The " + what + " " + file + " would overwrite the " + kind + " " + input +
         " (the same file); choose another output";
}
inline std::string output_in_use(const std::string& what, const std::string& file,
                                 const std::string& holder) {
  return "The " + what + " " + file + " is being written by another process (" + holder +
         "); wait until it ends or choose another output";
}
inline std::string cannot_create_output(const std::string& what, const std::string& file,
                                        const std::string& reason) {
  return "Cannot create the " + what + " " + file + ": " + reason;
}
inline std::string output_write_failed(const std::string& what, const std::string& file,
                                       const std::string& reason) {
  return "Writing the " + what + " " + file + " failed: " + reason;
}
// Added to output_write_failed: the file was in place and was cut back.
inline std::string output_cut_back(long long rows) {
  return "; it was cut back to its last whole row (" + std::to_string(rows) +
         (rows == 1 ? " row is" : " rows are") + " whole)";
}
// Added to a message of a writer stopped before its first row was whole.
inline std::string output_not_replaced(const std::string& file) {
  return " (stopped before its first row was complete; " + file + " was not replaced)";
}
inline std::string cannot_resume(const std::string& file, const std::string& reason) {
  return "Cannot resume " + file + ": " + reason;
}

}  // namespace tarnwick::file_messages
