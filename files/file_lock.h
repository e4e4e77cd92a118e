// One writer per file: an exclusive flock on a lock file beside it, taken
// before anything is written and held until the writer ends. The kernel drops
// the lock when its holder dies, however it dies, so a killed writer never
// blocks the next one. The file holds the holder's process id, so a refused
// writer can name it.
//
// The lock file is opened without following a symbolic link and must be a
// regular file of the user's own with no other name; anything else at its name
// is refused with the reason, so in a shared folder nobody can turn it into a
// way of truncating another file.
#pragma once

#include <functional>
#include <string>

namespace tarnwick {

class file_lock {
 public:
  // Throws (write_failed): in_use(holder) when another process holds the
  // lock, or a message naming the lock file and the reason it cannot be used.
  file_lock(const std::string& lockfile,
            const std::function<std::string(const std::string&)>& in_use);
  // Removes the lock file (if it is still ours), then releases the lock.
  ~file_lock();
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace tarnwick
