// The ways a session ends short of running forever. Both are caught only in main.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// An orderly end: a stop test, a cancelled dialog, a fatal box, a page-failure stop, the final browser
// box. Every window and status write that belongs to it has already happened.
class OrderlyEnd {
 public:
  explicit OrderlyEnd(int exit_status = 0) : exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

// A setting that cannot be used; ends the start-up with exit status 2 before anything is written.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora
