/*
 * Loops around the POSIX file calls that absorb EINTR and short writes. Opening and reading call
 * stop_if_signalled before each retry, which may throw; writing and truncating retry without
 * asking. Other failures go back to the caller with errno set.
 */
#include "core/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/stop_signal.h"

namespace tarnwick {

int open_file(const std::string& name, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    stop_if_signalled();
  }
}

ssize_t read_some(int fd, char* data, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, data, n);
    if (got >= 0 || errno != EINTR) return got;
    stop_if_signalled();
  }
}

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked: after 4 of 10, data moves on by 4 and n is 6.
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool write_all_at(int fd, const char* data, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t done = ::pwrite(fd, data, n, offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
    // pwrite does not move the descriptor's own offset, so the position is advanced by hand.
    offset += done;
  }
  return true;
}

bool truncate_to(int fd, off_t size) {
  for (;;) {
    if (::ftruncate(fd, size) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Linux releases the descriptor even when close reports EINTR: never retried.
void close_file(int fd) {
  // A negative fd, as a failed open_file returns, is ignored.
  if (fd >= 0) ::close(fd);
}

std::string system_reason(int e) { return std::strerror(e); }

}  // namespace tarnwick
