/*
 * Loads a square table of probabilities from a file and prints such a table back to a stream. Both
 * ways the load can fail become errors with their own exit status before any number is parsed.
 */
#include "parameters/condition_file.h"

#include <ostream>
#include <sstream>
#include <vector>

#include "core/error.h"
#include "core/file_calls.h"
#include "parameters/input_text.h"
#include "parameters/messages.h"

namespace tarnwick {

table read_condition_matrix(const std::string& filename, int targetstate) {
  const input_text file = read_input_file(filename);
  if (file.error)
    throw error(messages::cannot_open_condition_file(filename, system_reason(file.error)),
                exit_status::cannot_open);
  if (file.too_long)
    throw error(messages::not_a_condition_file(filename, max_special_input_text),
                exit_status::usage);
  std::istringstream in(file.text);
  table matrix(targetstate, std::vector<double>(targetstate));
  long long found = 0;
  for (auto& row : matrix) {
    for (double& v : row) {
      // Extraction fails at the end of the text and at a word that is not a number alike. The
      // message gets the count read so far: with targetstate 3 and seven numbers, found is 7 of
      // the 9 needed.
      if (!(in >> v))
        throw error(messages::condition_file_short(filename, targetstate, found),
                    exit_status::usage);
      ++found;
    }
  }
  return matrix;
}

void echo_condition_matrix(const table& matrix, std::ostream& trace) {
  for (const auto& row : matrix) {
    for (double v : row) trace << v << ' ';
    trace << '\n';
  }
}

}  // namespace tarnwick
