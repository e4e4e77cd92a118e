// Where a file a writer replaces really lies: a symbolic link to a regular
// file is replaced at its target (the link stays); a device or FIFO is
// written directly, since it has nothing to replace and cannot be cut back.
// Shared by the result files and every single output file.
#pragma once

#include <string>

namespace tarnwick {

struct output_target {
  std::string target;   // the name, or the target of a link to a regular file
  bool direct = false;  // a device or FIFO: no temporary name, no cut back
  int refused = 0;      // errno of the reason it cannot be written (a folder, read-only), or 0
};

// Looks at the name as it is now; a missing file or a dangling link is
// written as a new file.
output_target resolve_output(const std::string& name);

}  // namespace tarnwick
