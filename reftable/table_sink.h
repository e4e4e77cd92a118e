// Where a table's lines go: standard output (a stream, which only gets the
// end line) or a file under the file rules (output_file: temporary name,
// cut back, lock).
#pragma once

#include <ostream>
#include <string>

#include "files/output_file.h"

namespace tarnwick::reftable {

class table_sink {
 public:
  virtual ~table_sink() = default;
  virtual void head(const std::string& text) = 0;
  // One whole row; throws (write_failed) with the reason when it cannot.
  virtual void row(const std::string& text) = 0;
  virtual void flush() {}
  // The end line of a table that ran to its end.
  virtual void end(const std::string& line) = 0;
  // After a stop: writes the stopped end line where the rows stand; false
  // when no row reached the output (a file left as it was before).
  virtual bool stopped(const std::string& line) = 0;
};

class stream_sink : public table_sink {
 public:
  stream_sink(std::ostream& out, const std::string& name) : out_(out), name_(name) {}
  void head(const std::string& text) override;
  void row(const std::string& text) override;
  void flush() override;
  void end(const std::string& line) override;
  bool stopped(const std::string& line) override;

 private:
  void put(const std::string& text);
  std::ostream& out_;
  std::string name_;
  unsigned rows_ = 0;
};

class file_sink : public table_sink {
 public:
  explicit file_sink(output_file& file) : file_(file) {}
  void head(const std::string& text) override { file_.write_head(text); }
  void row(const std::string& text) override { file_.write_row(text); }
  void end(const std::string& line) override { file_.write_tail(line); }
  bool stopped(const std::string& line) override;

 private:
  output_file& file_;
};

}  // namespace tarnwick::reftable
