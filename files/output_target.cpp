#include "files/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tarnwick {

output_target resolve_output(const std::string& name) {
  output_target t;
  t.target = name;
  struct stat link {};
  if (lstat(name.c_str(), &link) != 0) return t;
  struct stat info {};
  const bool resolves = stat(name.c_str(), &info) == 0;
  // A dangling link is replaced like a missing file.
  const struct stat& what = resolves ? info : link;
  if (S_ISDIR(what.st_mode)) {
    t.refused = EISDIR;
    return t;
  }
  if (S_ISLNK(link.st_mode) && resolves && S_ISREG(info.st_mode)) {
    std::error_code failed;
    t.target = std::filesystem::canonical(name, failed).string();
    if (failed) {
      t.refused = failed.value();
      return t;
    }
  }
  t.direct = !S_ISREG(what.st_mode) && !S_ISLNK(what.st_mode);
  // A file its owner made read-only is not replaced behind its back.
  if (S_ISREG(what.st_mode) && access(t.target.c_str(), W_OK) != 0) t.refused = errno;
  return t;
}

}  // namespace tarnwick
