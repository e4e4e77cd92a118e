#include "files/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace tarnwick {
namespace {

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

// A signal caught without SA_RESTART arrives while the stream's write blocks
// on a pipe that is already full, so write(2) returns EINTR with nothing
// written: the write goes on once the pipe is read, nothing is lost and the
// stream stays good. (std::cout through the C library fails here and drops
// the text: checked by hand with the same steps.)
TEST(StandardStreams, AWriteInterruptedOnAFullPipeGoesOn) {
  struct sigaction action {
  }, previous{};
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  interruptions = 0;

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  std::size_t filled = 0;
  const std::string block(4096, 'z');
  for (ssize_t n; (n = write(fds[1], block.data(), block.size())) > 0;)
    filled += static_cast<std::size_t>(n);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);

  const std::string text = "the trace goes on\n";
  std::string received;
  const pthread_t writer = pthread_self();
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer blocks meanwhile
    pthread_kill(writer, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  {
    fd_output_buffer buffer(fds[1], false);
    std::ostream out(&buffer);
    out << text;
    out.flush();
    EXPECT_TRUE(out.good());
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(interruptions.load(), 1);
  ASSERT_EQ(received.size(), filled + text.size());
  EXPECT_EQ(received.substr(filled), text);
}

// Line buffering flushes at each newline; otherwise output waits for a flush.
TEST(StandardStreams, LineBufferingFlushesAtNewlines) {
  for (const bool line : {true, false}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fd_output_buffer buffer(fds[1], line);
    std::ostream out(&buffer);
    out << "one\ntwo";
    char got[16] = {};
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    const ssize_t n = read(fds[0], got, sizeof got);
    if (line)
      EXPECT_EQ(std::string(got, static_cast<std::size_t>(n > 0 ? n : 0)), "one\ntwo");
    else
      EXPECT_LT(n, 0);
    out.flush();
    const ssize_t rest = read(fds[0], got, sizeof got);
    EXPECT_EQ(rest, line ? -1 : 7);
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace tarnwick
