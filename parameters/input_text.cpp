/*
 * Loads an input file whole into memory and reports a failure through the returned struct, whose
 * text is then empty. Two small tests look at such a text for lone CR line ends and for a leading
 * UTF-8 mark.
 */
#include "parameters/input_text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/file_calls.h"

namespace tarnwick {

input_text read_input_file(const std::string& filename) {
  input_text in;
  const int fd = open_file(filename, O_RDONLY);
  if (fd < 0) {
    in.error = errno;
    return in;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    in.error = errno;
    close_file(fd);
    return in;
  }
  if (S_ISDIR(info.st_mode)) {
    in.error = EISDIR;
    close_file(fd);
    return in;
  }
  const bool regular = S_ISREG(info.st_mode);
  // The size is only a hint for the allocation; the loop reads on until read_some gives 0.
  if (regular && info.st_size > 0) in.text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read_some(fd, buffer, sizeof buffer);
    if (got < 0) {
      in.error = errno;
      break;
    }
    if (got == 0) break;
    // Tested before the append, so a special file's text stays within the limit; exactly 64 MiB
    // still passes.
    if (!regular && in.text.size() + static_cast<std::size_t>(got) > max_special_input) {
      in.too_long = true;
      break;
    }
    in.text.append(buffer, static_cast<std::size_t>(got));
  }
  close_file(fd);
  if (in.error || in.too_long) in.text.clear();
  return in;
}

bool has_cr_line_ends(const std::string& text) {
  return text.find('\r') != std::string::npos && text.find('\n') == std::string::npos;
}

std::size_t byte_order_mark(const std::string& text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

}  // namespace tarnwick
