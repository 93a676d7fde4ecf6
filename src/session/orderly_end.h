// The ways a session ends short of running forever. All are caught only in run_agent.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::session {

// An orderly end: a stop test, a cancelled dialog, a fatal box, the final browser box. Every window and
// status write that belongs to it has already happened.
class OrderlyEnd {
 public:
  explicit OrderlyEnd(int exit_status = 0) : exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

// A page-failure stop: an element the session needs cannot be reached on the broker's page. The page
// has printed console_text; the session ends it through closing::page_failure, the "Error" box showing
// box_text, in the orderly way.
class PageFailure {
 public:
  PageFailure(std::string console_text, std::string box_text)
      : console_text_(std::move(console_text)), box_text_(std::move(box_text)) {}
  const std::string& console_text() const { return console_text_; }
  const std::string& box_text() const { return box_text_; }

 private:
  std::string console_text_;
  std::string box_text_;
};

// A setting that cannot be used; ends the start-up with exit status 2 before anything is written.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora::session
