/*
 * Writes one output file made of rows so that a reader finds either the earlier file or one with
 * at least its first row whole. The constructor resolves the name, refuses a clash with an input
 * and takes the lock; then either create() or continue_after() opens the descriptor that the write
 * calls need. Text passes through put(), and row_start_ remembers how far the file is whole, which
 * is where fail() cuts it back to.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/error.h"
#include "core/file_calls.h"
#include "files/messages.h"
#include "files/output_target.h"
#include "parameters/result_names.h"

namespace tarnwick {
namespace {

// Device and inode together identify a file whatever path or link leads to it. A name that does
// not exist matches nothing.
bool same_file(const struct stat& a, const std::string& name) {
  struct stat b {};
  return stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void refuse_inputs(const std::string& what, const std::string& shown,
                   const std::vector<std::string>& written,
                   const std::vector<named_input>& inputs) {
  for (const named_input& in : inputs) {
    struct stat input {};
    if (in.name.empty() || stat(in.name.c_str(), &input) != 0) continue;
    for (const std::string& out : written)
      if (same_file(input, out))
        throw error(file_messages::output_is_input(what, shown, in.kind, in.name),
                    exit_status::usage);
  }
}

}  // namespace

void refuse_stdout_as_input(const std::string& what, const std::vector<named_input>& inputs) {
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return;
  for (const named_input& in : inputs) {
    struct stat input {};
    if (!in.name.empty() && stat(in.name.c_str(), &input) == 0 && input.st_dev == out.st_dev &&
        input.st_ino == out.st_ino)
      throw error(file_messages::output_is_input(what, "on standard output", in.kind, in.name),
                  exit_status::usage);
  }
}

output_file::output_file(const std::string& name, const std::string& what,
                         const std::vector<named_input>& inputs)
    : name_(name), what_(what) {
  const output_target where = resolve_output(name);
  target_ = where.target;
  direct_ = where.direct;
  const std::string lockname = lock_name(target_);
  // Comes before the lock is taken and before create() unlinks a leftover temporary file, since
  // either step could already touch an input that has one of these names.
  refuse_inputs(what_, name_, {name_, target_, temporary_name(target_), lockname}, inputs);
  if (where.refused)
    throw error(file_messages::cannot_create_output(what_, name_, system_reason(where.refused)),
                exit_status::write_failed);
  if (direct_) return;
  lock_ = std::make_unique<file_lock>(lockname, [&](const std::string& holder) {
    return file_messages::output_in_use(what_, name_, holder);
  });
}

output_file::~output_file() {
  // The lock is a member and is released only after this body, so the temporary file goes while no
  // other writer can be using its name.
  if (!temporary_.empty()) unlink(temporary_.c_str());
  close_file(fd_);
}

bool output_file::exists() const {
  struct stat info {};
  return !direct_ && stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string output_file::read() const {
  const int fd = open_file(target_, O_RDONLY);
  if (fd < 0)
    throw error(file_messages::cannot_resume(name_, system_reason(errno)),
                exit_status::cannot_open);
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = read_some(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      // Saved first, because closing the file may change errno.
      const int e = errno;
      close_file(fd);
      throw error(file_messages::cannot_resume(name_, system_reason(e)), exit_status::cannot_open);
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close_file(fd);
  return text;
}

void output_file::create() {
  if (direct_) {
    fd_ = open_file(name_, O_WRONLY);
    in_place_ = true;
  } else {
    temporary_ = temporary_name(target_);
    // Left by a killed writer: the lock says none writes now.
    unlink(temporary_.c_str());
    // O_EXCL makes the open fail, rather than reuse or follow whatever has appeared at the name
    // since the unlink.
    fd_ = open_file(temporary_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    // Keeps the destructor from unlinking a file this object did not create.
    if (fd_ < 0) temporary_.clear();
  }
  if (fd_ < 0)
    throw error(file_messages::cannot_create_output(what_, name_, system_reason(errno)),
                exit_status::write_failed);
}

void output_file::continue_after(off_t keep, long long rows) {
  fd_ = open_file(target_, O_WRONLY);
  // Truncating does not move the file offset, which is 0 after opening; without the seek the new
  // rows would overwrite the kept ones.
  if (fd_ < 0 || !truncate_to(fd_, keep) || lseek(fd_, keep, SEEK_SET) != keep)
    throw error(file_messages::cannot_resume(name_, system_reason(errno)),
                exit_status::write_failed);
  size_ = row_start_ = keep;
  rows_ = rows;
  in_place_ = true;
}

// If the last whole row ends at byte 300 and a write stops 40 bytes later, the file goes back to
// 300 bytes.
void output_file::fail(int e) {
  std::string message = file_messages::output_write_failed(what_, name_, system_reason(e));
  // A device or FIFO keeps what it was given.
  if (!direct_ && truncate_to(fd_, row_start_) && lseek(fd_, row_start_, SEEK_SET) == row_start_)
    size_ = row_start_;
  if (in_place_)
    message += file_messages::output_cut_back(rows_);
  else
    message += file_messages::output_not_replaced(name_);
  throw error(message, exit_status::write_failed);
}

void output_file::put(const std::string& text) {
  if (!write_all(fd_, text.data(), text.size())) fail(errno);
  size_ += static_cast<off_t>(text.size());
}

void output_file::write_head(const std::string& text) { put(text); }

void output_file::write_row(const std::string& text) {
  put(text);
  // Moved only once the whole row is out, so a failure inside put() still finds the end of the row
  // before.
  row_start_ = size_;
  ++rows_;
  if (!in_place_) put_in_place();
}

void output_file::write_tail(const std::string& text) {
  // The tail becomes part of what a later cut keeps, but it does not count as a row.
  put(text);
  row_start_ = size_;
  if (!in_place_) put_in_place();
}

void output_file::put_in_place() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw error(file_messages::cannot_replace(name_, system_reason(errno)),
                exit_status::write_failed);
  // An empty name tells the destructor there is nothing to remove. The descriptor stays valid
  // across the rename, so later rows go to the same file.
  temporary_.clear();
  in_place_ = true;
}

}  // namespace tarnwick
