// The live progress line on a terminal's standard error: Allee set, replicate,
// attempts of the current replicate, elapsed time and an estimate of the time
// left. Off a terminal it writes only a notice once a minute while a replicate
// finds no accepted attempt, so that a log shows a run that is stuck. No timer
// and no thread: the loops call it and it looks at the clock.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnwick {

// Seconds as m:ss, or h:mm:ss from an hour on, rounded to the second.
std::string duration(double seconds);

class progress {
 public:
  using clock = std::chrono::steady_clock;

  // out: the terminal's stream, or nullptr for no progress line; notices:
  // the stream of the once-a-minute notice, or nullptr for none.
  progress(std::ostream* out, int alleesets, int replicates, std::ostream* notices = nullptr);

  // Replicate r (from 0) of Allee set s (from 0) begins.
  void replicate(int s, int r);
  // The current replicate starts its attempt number tries.
  void attempt(int tries) { attempt(tries, clock::now()); }
  void attempt(int tries, clock::time_point now);
  // Inside a long attempt: only the notice is looked at.
  void tick() { notice_if_due(clock::now()); }

  // Where the run is (from 0), for messages.
  int set() const { return set_; }
  int current_replicate() const { return replicate_; }
  // Erases the line.
  void finish();

  // Attempts started so far, over all replicates, and seconds since the start.
  long long attempts() const { return attempts_; }
  double elapsed() const;

  // The line a terminal gets when the run ends.
  static std::string summary(int written, int planned, long long attempts, double elapsed,
                             const std::vector<std::string>& files);

  // The text of the line for replicate r of set s at attempt tries (0: none yet),
  // elapsed seconds after the start.
  static std::string line(int s, int alleesets, int r, int replicates, int tries, double elapsed);
  // The notice after `minutes` whole minutes without an accepted attempt.
  static std::string notice(int s, int alleesets, int r, int replicates, int tries, long minutes);

 private:
  void draw(bool force);
  void notice_if_due(clock::time_point now);

  std::ostream* out_;
  std::ostream* notices_;
  int alleesets_;
  int replicates_;
  int set_ = 0;
  int replicate_ = 0;
  int tries_ = 0;
  long long attempts_ = 0;
  bool drawn_ = false;
  clock::time_point start_;
  clock::time_point last_;
  clock::time_point replicate_start_;
  clock::time_point last_notice_;
};

}  // namespace tarnwick
