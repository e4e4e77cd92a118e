#include "run/progress.h"

#include <cstdio>
#include <ostream>

namespace tarnwick {

namespace {

using steady = std::chrono::steady_clock;

// Redrawing more often than this only costs time.
constexpr auto redraw_interval = std::chrono::milliseconds(200);

std::string duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

progress::progress(std::ostream* out, int alleesets, int replicates)
    : out_(out),
      alleesets_(alleesets),
      replicates_(replicates),
      start_(steady::now()),
      last_(start_) {}

std::string progress::line(int s, int alleesets, int r, int replicates, int tries, double elapsed) {
  std::string text = "Allee set " + std::to_string(s + 1) + "/" + std::to_string(alleesets) +
                     ", replicate " + std::to_string(r + 1) + " of " + std::to_string(replicates);
  if (tries > 0) text += ", attempt " + std::to_string(tries);  // the conditioned chain has none
  text += ", " + duration(elapsed) + " elapsed";
  const long done = static_cast<long>(s) * replicates + r;
  const long all = static_cast<long>(alleesets) * replicates;
  if (done > 0) text += ", about " + duration(elapsed / done * (all - done)) + " left";
  return text;
}

void progress::replicate(int s, int r) {
  set_ = s;
  replicate_ = r;
  tries_ = 0;
  draw(!drawn_);
}

void progress::attempt(int tries) {
  tries_ = tries;
  ++attempts_;
  draw(false);
}

void progress::draw(bool force) {
  if (!out_) return;
  const auto now = steady::now();
  if (!force && now - last_ < redraw_interval) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Carriage return and erase to the end of the line: the line is rewritten in place.
  *out_ << '\r' << line(set_, alleesets_, replicate_, replicates_, tries_, elapsed) << "\033[K"
        << std::flush;
  drawn_ = true;
}

double progress::elapsed() const {
  return std::chrono::duration<double>(steady::now() - start_).count();
}

std::string progress::summary(int written, int planned, long long attempts, double elapsed,
                              const std::vector<std::string>& files) {
  std::string text = "Tarnwick: " + std::to_string(written) + " of " + std::to_string(planned) +
                     " replicates written, " + std::to_string(attempts) +
                     (attempts == 1 ? " attempt in " : " attempts in ") + duration(elapsed);
  for (std::size_t i = 0; i < files.size(); ++i) text += (i ? ", " : "; result files ") + files[i];
  return text;
}

void progress::finish() {
  if (out_ && drawn_) *out_ << "\r\033[K" << std::flush;
  drawn_ = false;
}

}  // namespace tarnwick
