/*
 * Gathers stream output in 8192-byte buffers and hands it to write_all on a descriptor. Strings
 * come in through xsputn, characters that find no room through overflow; both, like sync and the
 * destructor, empty the buffer through flush_buffer. standard_streams hangs two such buffers under
 * std::cout and std::cerr for its own lifetime.
 */
#include "files/standard_streams.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "core/file_calls.h"

namespace tarnwick {

namespace {
constexpr std::size_t buffer_size = 8192;
}

fd_output_buffer::fd_output_buffer(int fd, bool line) : fd_(fd), line_(line), buffer_(buffer_size) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

fd_output_buffer::~fd_output_buffer() { flush_buffer(); }

bool fd_output_buffer::flush_buffer() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  // Reset before the write, so the bytes of a failed write are dropped, not sent again by the next
  // flush.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return n == 0 || write_all(fd_, buffer_.data(), n);
}

fd_output_buffer::int_type fd_output_buffer::overflow(int_type c) {
  if (!flush_buffer()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (line_ && traits_type::to_char_type(c) == '\n' && !flush_buffer()) return traits_type::eof();
  return c;
}

std::streamsize fd_output_buffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !flush_buffer()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize take = std::min(room, n - done);
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(take));
    pbump(static_cast<int>(take));
    done += take;
  }
  if (line_ && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr && !flush_buffer())
    return 0;
  return done;
}

int fd_output_buffer::sync() { return flush_buffer() ? 0 : -1; }

// std::cerr has unitbuf set by default and syncs after each output operation, so err_ needs no
// line flushing.
standard_streams::standard_streams()
    : out_(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1),
      err_(STDERR_FILENO, false),
      previous_out_(std::cout.rdbuf(&out_)),
      previous_err_(std::cerr.rdbuf(&err_)) {}

standard_streams::~standard_streams() {
  // Runs before out_ and err_ are destroyed, so neither stream is left pointing at a dead buffer.
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(previous_out_);
  std::cerr.rdbuf(previous_err_);
}

}  // namespace tarnwick
