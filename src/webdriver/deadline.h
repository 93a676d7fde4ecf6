// A point in time by which a wait must end. A child deadline never outlives its parent.
#pragma once

#include <algorithm>
#include <chrono>

namespace velmora::webdriver {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline after(Clock::duration budget) { return Deadline(Clock::now() + budget); }
  explicit Deadline(Clock::time_point at) : at_(at) {}

  Clock::time_point at() const { return at_; }
  Clock::duration remaining() const { return std::max(Clock::duration::zero(), at_ - Clock::now()); }
  bool expired() const { return Clock::now() >= at_; }
  // The earlier of this deadline and one budget from now.
  Deadline child(Clock::duration budget) const { return Deadline(std::min(at_, Clock::now() + budget)); }

 private:
  Clock::time_point at_;
};

}  // namespace velmora::webdriver
