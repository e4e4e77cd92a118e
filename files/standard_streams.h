// Standard output and error through write(2) with the same EINTR path as the
// result files. Stop signals are caught without SA_RESTART, so a write to a
// full pipe (a verbose trace read slowly) can return EINTR; through the C
// library that would leave the stream failed and the rest of the trace lost.
#pragma once

#include <streambuf>
#include <vector>

namespace tarnwick {

// An output buffer on a file descriptor: flushed when full, on sync, and at
// every newline when `line` is set (a terminal, as the C library does).
class fd_output_buffer : public std::streambuf {
 public:
  fd_output_buffer(int fd, bool line);
  ~fd_output_buffer() override;
  fd_output_buffer(const fd_output_buffer&) = delete;
  fd_output_buffer& operator=(const fd_output_buffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool flush_buffer();
  int fd_;
  bool line_;
  std::vector<char> buffer_;
};

// While it lives, std::cout and std::cerr write through fd_output_buffers on
// descriptors 1 and 2; its end flushes them and puts the old buffers back.
class standard_streams {
 public:
  standard_streams();
  ~standard_streams();
  standard_streams(const standard_streams&) = delete;
  standard_streams& operator=(const standard_streams&) = delete;

 private:
  fd_output_buffer out_;
  fd_output_buffer err_;
  std::streambuf* previous_out_;
  std::streambuf* previous_err_;
};

}  // namespace tarnwick
