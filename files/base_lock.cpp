#include "files/base_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/error.h"
#include "core/file_calls.h"
#include "files/messages.h"
#include "parameters/result_names.h"

namespace tarnwick {
namespace {

std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? file_messages::holder_process(pid) : file_messages::holder_unknown;
}

// Whether fd is still the file under name: a holder that ended may have
// removed it between our open and our lock.
bool still_named(int fd, const std::string& name) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

base_lock::base_lock(const std::string& basename) : name_(lock_name(basename)) {
  for (;;) {
    const int fd = open_file(name_, O_RDWR | O_CREAT, 0666);
    if (fd < 0)
      throw error(file_messages::cannot_lock(name_, system_reason(errno)),
                  exit_status::write_failed);
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int e = errno;
      const std::string message = e == EWOULDBLOCK
                                      ? file_messages::base_in_use(basename, holder_of(fd))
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

base_lock::~base_lock() {
  unlink(name_.c_str());
  close_file(fd_);
}

}  // namespace tarnwick
