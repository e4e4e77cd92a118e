/*
 * Derives the lock file's name from the base name; file_lock does the locking.
 */
#include "files/base_lock.h"

#include "files/messages.h"
#include "parameters/result_names.h"

namespace tarnwick {

base_lock::base_lock(const std::string& basename)
    : lock_(lock_name(basename), [&](const std::string& holder) {
        // Called only during file_lock's construction, so the reference to basename stays valid.
        return file_messages::base_in_use(basename, holder);
      }) {}

}  // namespace tarnwick
