// One run per base name: an exclusive flock on <base>.tarnwick-lock, taken
// before any result file is touched and held until the run ends. The kernel
// drops the lock when its holder dies, however it dies, so a killed run never
// blocks the next one. The file holds the holder's process id, so a refused
// run can name it.
#pragma once

#include <string>

namespace tarnwick {

class base_lock {
 public:
  // Throws (write_failed) naming the base name and the holder when another
  // run holds it, or naming the lock file when it cannot be created.
  explicit base_lock(const std::string& basename);
  // Removes the lock file, then releases the lock.
  ~base_lock();
  base_lock(const base_lock&) = delete;
  base_lock& operator=(const base_lock&) = delete;

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace tarnwick
