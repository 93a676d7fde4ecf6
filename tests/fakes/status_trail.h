// A trail of a closing sequence's steps, each with the status that stood in the status file when it ran.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "coordination/closing_sequences.h"
#include "coordination/sleeper.h"
#include "coordination/status_file.h"
#include "fakes/recorded_call.h"

namespace velmora::fakes {

// Notes each step of a sequence with the status that stood when it ran, and the status left at the end.
struct StatusTrail {
  std::vector<std::string> trail;
  coordination::closing::Step step(const std::string& name) {
    return [this, name] { trail.push_back(name + " [" + trade_status_in(coordination::kStatusFile) + "]"); };
  }
  coordination::Sleeper sleeper() {
    return [this](std::chrono::milliseconds wait) {
      trail.push_back("wait " + std::to_string(wait.count()) + " [" +
                      trade_status_in(coordination::kStatusFile) + "]");
    };
  }
  void end() { trail.push_back("end [" + trade_status_in(coordination::kStatusFile) + "]"); }
};

}  // namespace velmora::fakes
