// SHA-256 of a byte string, as lower-case hex: the checksums of the prior
// file and templates in a table's header.
#pragma once

#include <string>

namespace tarnwick::reftable {

std::string sha256_hex(const std::string& bytes);

}  // namespace tarnwick::reftable
