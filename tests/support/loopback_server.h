// Starting a test's loopback HTTP(S) server: its loop runs on a thread of its own, and the start waits,
// within a time limit, until the server accepts requests, so that a server that never comes up fails
// the set-up with a message instead of hanging the test or racing its first request.
#pragma once

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::testing {

// Runs server (already bound) on a new thread and returns the thread once the server runs; throws,
// with the server stopped and the thread joined, when it does not within limit. name says which server.
inline std::thread serve_when_ready(httplib::Server& server, const std::string& name,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::thread loop([&server] { server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!server.is_running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      server.stop();
      loop.join();
      throw std::runtime_error(name + " did not start serving within " + std::to_string(limit.count()) +
                               " ms");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return loop;
}

}  // namespace velmora::testing
