// The prior file and the Genepop file are read as the parameter file is: once,
// whole, through the shared input reader (a pipe, a FIFO or a device up to
// max_special_input bytes), so a folder, /dev/zero or an endless pipe is
// refused with its cause, and a stop signal while a FIFO waits for its writer
// ends the program with the reader's line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick::reftable {

// The file's bytes. `what` names it in messages ("prior file"). Throws
// tarnwick::error: status 2 when it cannot be opened or is a folder, 1 for
// more than max_special_input bytes from a pipe or device.
std::string read_input(const std::string& filename, const std::string& what);

// The text's lines one by one: each call puts the next line into `line`
// (without its LF, and without a CR before it) and returns false at the end.
// A UTF-8 byte order mark before the first line is skipped. Refuses (status
// 1, naming `source`) a text whose lines end in a CR alone.
class input_lines {
 public:
  input_lines(const std::string& text, const std::string& source);
  bool next(std::string& line);

 private:
  const std::string& text_;
  std::size_t at_;
};

// The pieces of `text` between separators: blanks (any white space) when
// `separator` is 0, else that character (the pieces then keep their blanks).
// Unlike a string stream, memory running out here is an exception, never a
// silently shorter list.
std::vector<std::string> pieces_of(const std::string& text, char separator = 0);

}  // namespace tarnwick::reftable
