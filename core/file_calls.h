// System calls on files that a signal cannot derail. Stop signals are caught
// without SA_RESTART, so a blocking open (a FIFO without a writer) or read
// returns EINTR: an open or read then ends the run if a stop was noted and
// goes on otherwise; a write always goes on, so what a replicate writes is
// never cut short by a signal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tarnwick {

// open(2) until it returns something other than EINTR; -1 with errno on failure.
// Throws the interrupted status when a stop signal arrived during the open.
int open_file(const std::string& name, int flags, mode_t mode = 0666);

// Reads up to n bytes; as read(2), but EINTR handled as in open_file.
ssize_t read_some(int fd, char* data, std::size_t n);

// Writes all n bytes at the current offset (or at `offset`); false with errno on failure.
bool write_all(int fd, const char* data, std::size_t n);
bool write_all_at(int fd, const char* data, std::size_t n, off_t offset);

// ftruncate(2) and close(2) through EINTR.
bool truncate_to(int fd, off_t size);
void close_file(int fd);

// The system's words for errno value e ("No such file or directory").
std::string system_reason(int e);

}  // namespace tarnwick
