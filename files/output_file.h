// One output file written under the rules of the result files, for writers
// of a single file made of rows (a reference table, an observed row):
//
// - an output that is, after links of either kind, one of the command's
//   inputs (also through its temporary or lock name) is refused before
//   anything is written (status usage);
// - one writer per file: the lock <target>.tarnwick-lock (file_lock); the
//   second writer gets status write_failed and touches nothing;
// - a new file is written under its temporary name beside the target and
//   renamed into place once its first row is whole, so a stop before that
//   leaves an earlier file exactly as it was;
// - a failed write cuts the file back to its last whole row and says why and
//   how many rows are whole (status write_failed).
//
// A device or FIFO is written directly, without temporary name or lock.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "files/file_lock.h"

namespace tarnwick {

struct named_input {
  std::string kind;  // "prior file"
  std::string name;
};

// Refuses (status usage) standard output when it is a regular file that is
// one of the inputs (`--table P T > T` appended, say); `what` names the output.
void refuse_stdout_as_input(const std::string& what, const std::vector<named_input>& inputs);

class output_file {
 public:
  // Checks the inputs and takes the lock; nothing is created yet.
  output_file(const std::string& name, const std::string& what,
              const std::vector<named_input>& inputs);
  // Removes a temporary file that was never put in place.
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Whether a regular file stands at the name now (for a resume).
  bool exists() const;
  // Its whole text; throws (cannot_open) when it cannot be read.
  std::string read() const;

  // Starts a new file under the temporary name (a device: directly).
  void create();
  // Goes on with the file in place: cuts it to its first `keep` bytes, which
  // hold `rows` whole rows, and writes on after them.
  void continue_after(off_t keep, long long rows);

  // Text before the rows (a header); kept with the first row.
  void write_head(const std::string& text);
  // One whole row; the first puts the file in place.
  void write_row(const std::string& text);
  // The closing text; puts a file without rows in place too.
  void write_tail(const std::string& text);

  long long rows() const { return rows_; }
  bool in_place() const { return in_place_; }
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(int e);
  void put(const std::string& text);
  void put_in_place();

  std::string name_, what_;
  std::string target_;     // where it ends up: the name, or a link's target
  std::string temporary_;  // empty when written in place or directly
  bool direct_ = false;
  std::unique_ptr<file_lock> lock_;
  int fd_ = -1;
  off_t size_ = 0;       // bytes written
  off_t row_start_ = 0;  // end of the last whole row
  long long rows_ = 0;
  bool in_place_ = false;
};

}  // namespace tarnwick
