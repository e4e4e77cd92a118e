#include "files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/error.h"
#include "core/file_calls.h"
#include "files/messages.h"

namespace tarnwick {
namespace {

std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? file_messages::holder_process(pid) : file_messages::holder_unknown;
}

// Whether fd is still the file under name (not following a link): a holder
// that ended may have removed it between our open and our lock.
bool still_named(int fd, const std::string& name) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw error(file_messages::lock_refused(name, why), exit_status::write_failed);
}

[[noreturn]] void cannot_create(const std::string& name, int e) {
  throw error(file_messages::cannot_lock(name, system_reason(e)), exit_status::write_failed);
}

// What the lock file may be: a regular file of ours with this one name. The
// open did not follow a link; a FIFO or device was opened without blocking and
// is refused before anything reads or writes it.
void refuse_unless_own_file(int fd, const std::string& name) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int e = errno;
    close_file(fd);
    cannot_create(name, e);
  }
  const char* why = !S_ISREG(info.st_mode)     ? file_messages::lock_not_regular
                    : info.st_uid != geteuid() ? file_messages::lock_not_ours
                    : info.st_nlink != 1       ? file_messages::lock_has_other_names
                                               : nullptr;
  if (why) {
    close_file(fd);
    refuse(name, why);
  }
}

}  // namespace

file_lock::file_lock(const std::string& lockfile,
                     const std::function<std::string(const std::string&)>& in_use)
    : name_(lockfile) {
  for (;;) {
    const int fd = open_file(name_, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
      const int e = errno;
      struct stat link {};
      if (e == ELOOP && lstat(name_.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        refuse(name_, file_messages::lock_is_link);
      cannot_create(name_, e);
    }
    refuse_unless_own_file(fd, name_);
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int e = errno;
      const std::string message = e == EWOULDBLOCK
                                      ? in_use(holder_of(fd))
                                      : file_messages::cannot_lock(name_, system_reason(e));
      close_file(fd);
      throw error(message, exit_status::write_failed);
    }
    if (!still_named(fd, name_)) {
      close_file(fd);
      continue;
    }
    fd_ = fd;
    break;
  }
  const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
  if (truncate_to(fd_, 0)) write_all_at(fd_, pid.data(), pid.size(), 0);
}

file_lock::~file_lock() {
  // Only the file we hold: whatever someone put at the name since stays.
  if (still_named(fd_, name_)) unlink(name_.c_str());
  close_file(fd_);
}

}  // namespace tarnwick
