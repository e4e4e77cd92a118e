#include "reftable/table_sink.h"

#include "core/error.h"
#include "reftable/messages.h"

namespace tarnwick::reftable {

void stream_sink::put(const std::string& text) {
  out_ << text;
  if (!out_) throw error(messages::write_failed(name_), exit_status::write_failed);
}

void stream_sink::head(const std::string& text) {
  put(text);
  flush();
}

void stream_sink::row(const std::string& text) {
  put(text);
  // A reader at the other end of a pipe sees rows in batches, not all at the end.
  if (++rows_ % 64 == 0) flush();
}

void stream_sink::flush() {
  out_.flush();
  if (!out_) throw error(messages::write_failed(name_), exit_status::write_failed);
}

void stream_sink::end(const std::string& line) {
  put(line);
  flush();
}

bool stream_sink::stopped(const std::string& line) {
  try {
    end(line);
  } catch (const error&) {
  }
  return true;
}

bool file_sink::stopped(const std::string& line) {
  if (!file_.in_place()) return false;
  try {
    file_.write_tail(line);
  } catch (const error&) {
    // Cut back to the last whole row: the file lacks its end line, as a killed one does.
  }
  return true;
}

}  // namespace tarnwick::reftable
