/*
 * Reads an input file whole and cuts its text into lines and pieces. read_input turns each failure
 * the shared reader reports into an error with its own exit status. input_lines then walks the
 * text with one moving offset, and pieces_of splits a line taken from it.
 */
#include "reftable/input_file.h"

#include <cctype>
#include <cerrno>

#include "core/error.h"
#include "core/file_calls.h"
#include "parameters/input_text.h"
#include "parameters/messages.h"
#include "reftable/messages.h"

namespace tarnwick::reftable {

std::string read_input(const std::string& filename, const std::string& what) {
  input_text file = read_input_file(filename);
  if (file.error == EISDIR)
    throw error(messages::cannot_open(what, filename, messages::is_a_folder),
                exit_status::cannot_open);
  if (file.error)
    throw error(messages::cannot_open(what, filename, system_reason(file.error)),
                exit_status::cannot_open);
  if (file.too_long)
    throw error(messages::not_an_input_file(what, filename, max_special_input_text),
                exit_status::usage);
  // Reached only when none of the three tests above has thrown, so the text is complete; it is
  // moved out to spare a copy.
  return std::move(file.text);
}

// Only a reference to the text is kept, so the caller's string must outlive this object and stay
// unchanged.
input_lines::input_lines(const std::string& text, const std::string& source)
    : text_(text), at_(byte_order_mark(text)) {
  if (has_cr_line_ends(text))
    throw error(tarnwick::messages::in_file(source, tarnwick::messages::cr_line_ends),
                exit_status::usage);
}

bool input_lines::next(std::string& line) {
  if (at_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', at_);
  if (end == std::string::npos) end = text_.size();
  std::size_t cut = end;
  // The test against at_ keeps an empty line from looking at the byte before its own start.
  if (cut > at_ && text_[cut - 1] == '\r') --cut;
  line.assign(text_, at_, cut - at_);
  // After a last line without LF this is size + 1, which the >= test above still takes as the end.
  at_ = end + 1;
  return true;
}

std::vector<std::string> pieces_of(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  if (separator != 0) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = text.find(separator, from);
      // Empty pieces are kept: "a,,b" at ',' gives "a", "" and "b", and an empty text gives one
      // empty piece.
      pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) return pieces;
      from = at + 1;
    }
  }
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !blank(text[end])) ++end;
    // Trailing blanks leave end equal to i, so no empty piece is added.
    if (end > i) pieces.push_back(text.substr(i, end - i));
    i = end;
  }
  return pieces;
}

}  // namespace tarnwick::reftable
