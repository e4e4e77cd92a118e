// One run per base name: the lock of <base>.tarnwick-lock (file_lock), taken
// before any result file is touched and held until the run ends.
#pragma once

#include <string>

#include "files/file_lock.h"

namespace tarnwick {

class base_lock {
 public:
  // Throws (write_failed) naming the base name and the holder when another
  // run holds it, or naming the lock file when it cannot be used.
  explicit base_lock(const std::string& basename);

 private:
  file_lock lock_;
};

}  // namespace tarnwick
