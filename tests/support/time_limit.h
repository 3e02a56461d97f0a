#pragma once
// A time limit for a test that would hang if the code under test blocked
// (an open of a FIFO, a lock that waits): when it runs out, SIGALRM ends the
// test process, which then fails instead of hanging.

#include <unistd.h>

namespace testing_support {

class TimeLimit {
 public:
  explicit TimeLimit(unsigned seconds) { ::alarm(seconds); }
  ~TimeLimit() { ::alarm(0); }
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;
};

}  // namespace testing_support
