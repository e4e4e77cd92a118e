// The live progress line on a terminal's standard error: Allee set, replicate,
// attempts of the current replicate, elapsed time and an estimate of the time
// left. Silent when it has no stream, so files and pipes see nothing extra.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnwick {

class progress {
 public:
  // out: the terminal's stream, or nullptr for no progress line.
  progress(std::ostream* out, int alleesets, int replicates);

  // Replicate r (from 0) of Allee set s (from 0) begins.
  void replicate(int s, int r);
  // The current replicate starts its attempt number tries.
  void attempt(int tries);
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

 private:
  void draw(bool force);

  std::ostream* out_;
  int alleesets_;
  int replicates_;
  int set_ = 0;
  int replicate_ = 0;
  int tries_ = 0;
  long long attempts_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace tarnwick
