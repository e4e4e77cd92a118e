/*
 * Turns the run's position and the steady clock into text for someone waiting. The replicate loop
 * announces each replicate, and a metapopulation run also announces its attempts; both calls lead
 * to a redraw that returns early when the last one is too recent. The notice has its own stream
 * and its own time stamp, so a null pointer switches off either output without touching the other.
 * The functions that build text take their numbers as arguments and read no clock.
 */
#include "run/progress.h"

#include <cstdio>
#include <ostream>

namespace tarnwick {

namespace {

using steady = std::chrono::steady_clock;

// Redrawing more often than this only costs time.
constexpr auto redraw_interval = std::chrono::milliseconds(200);

}  // namespace

// Adding 0.5 before the cast rounds a non-negative value to the nearest second: 59.6 becomes 60
// and prints as 1:00, and 3725 prints as 1:02:05.
std::string duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

constexpr auto notice_interval = std::chrono::minutes(1);

progress::progress(std::ostream* out, int alleesets, int replicates, std::ostream* notices)
    : out_(out),
      notices_(notices),
      alleesets_(alleesets),
      replicates_(replicates),
      start_(steady::now()),
      last_(start_),
      replicate_start_(start_),
      last_notice_(start_) {}

std::string progress::line(int s, int alleesets, int r, int replicates, int tries, double elapsed) {
  std::string text = "Allee set " + std::to_string(s + 1) + "/" + std::to_string(alleesets) +
                     ", replicate " + std::to_string(r + 1) + " of " + std::to_string(replicates);
  if (tries > 0) text += ", attempt " + std::to_string(tries);  // the conditioned chain has none
  text += ", " + duration(elapsed) + " elapsed";
  // The estimate needs one finished replicate, which also keeps the division away from zero. With
  // 2 sets of 10, s = 1 and r = 5 give 15 done of 20; after 30 seconds that is 2 seconds each, so
  // 0:10 is left.
  const long done = static_cast<long>(s) * replicates + r;
  const long all = static_cast<long>(alleesets) * replicates;
  if (done > 0) text += ", about " + duration(elapsed / done * (all - done)) + " left";
  return text;
}

std::string progress::notice(int s, int alleesets, int r, int replicates, int tries, long minutes) {
  return "Allee set " + std::to_string(s + 1) + "/" + std::to_string(alleesets) + ", replicate " +
         std::to_string(r + 1) + " of " + std::to_string(replicates) +
         ": no attempt accepted yet after " + std::to_string(minutes) +
         (minutes == 1 ? " minute" : " minutes") + " and " + std::to_string(tries) +
         (tries == 1 ? " attempt" : " attempts") +
         "; the run goes on until one is accepted or --max-attempts is reached";
}

void progress::replicate(int s, int r) {
  set_ = s;
  replicate_ = r;
  tries_ = 0;
  replicate_start_ = last_notice_ = steady::now();
  // The first line is forced, because last_ starts at the construction time and the interval could
  // otherwise hold it back.
  draw(!drawn_);
}

void progress::attempt(int tries, clock::time_point now) {
  tries_ = tries;
  ++attempts_;
  notice_if_due(now);
  draw(false);
}

void progress::notice_if_due(clock::time_point now) {
  // The interval runs from the last notice, while the minutes printed count from the start of the
  // replicate. Before the first attempt there is nothing to report.
  if (!notices_ || tries_ == 0 || now - last_notice_ < notice_interval) return;
  last_notice_ = now;
  const long minutes =
      std::chrono::duration_cast<std::chrono::minutes>(now - replicate_start_).count();
  *notices_ << notice(set_, alleesets_, replicate_, replicates_, tries_, minutes) << '\n'
            << std::flush;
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
