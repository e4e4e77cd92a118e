// UTF-8 as the files a run writes for scripts hold it: the run record and the
// JSON of the dry run are valid UTF-8 whatever bytes a parameter file holds.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// The offset of the first byte that does not belong to a well-formed UTF-8
// character (an overlong form, a surrogate, a code point beyond U+10FFFF, a
// cut sequence or a stray byte), or npos when the whole text is valid.
std::size_t first_invalid_utf8(const std::string& text);

// The text with every ill-formed sequence replaced by U+FFFD, one for each
// maximal part of a sequence (the practice Unicode recommends), so a Latin-1
// byte becomes one U+FFFD. Valid text comes back unchanged.
std::string valid_utf8(const std::string& text);

}  // namespace tarnwick
