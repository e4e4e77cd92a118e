// The input files of a run (parameter, seed and condition file) are each read
// once, whole, into memory: the text parsed is the text recorded, whatever the
// file is (a pipe, a FIFO, "<(...)", /dev/stdin) and however it changes later.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// A file that is not a regular file (a pipe, a FIFO, a device) has no size to
// go by: beyond this many bytes it is refused as not an input file, so that
// /dev/zero or an endless pipe cannot fill the memory.
constexpr std::size_t max_special_input = 64u << 20;
inline const char* const max_special_input_text = "64 MiB";

struct input_text {
  std::string text;
  int error = 0;          // errno of the failed open or read (EISDIR for a folder), or 0
  bool too_long = false;  // a special file with more than max_special_input bytes
};

// The line ends every reader takes: CR LF reads as LF. A text with CRs and no
// LF at all has CR line ends (an old Mac format), refused with its own message
// rather than read as one long line.
bool has_cr_line_ends(const std::string& text);

// The bytes of a UTF-8 byte order mark at the start of text (3), or 0: an
// editor's mark, not part of the first line.
std::size_t byte_order_mark(const std::string& text);

// Reads the whole file. A stop signal during a blocking open or read ends the
// run (interrupted status); every other failure is returned, not thrown.
input_text read_input_file(const std::string& filename);

}  // namespace tarnwick
