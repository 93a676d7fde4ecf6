// A plain-HTTP stand-in for a browser's debugger on a free loopback port: it answers GET /json/version
// with the given "Browser" value and counts the requests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/loopback_server.h"

namespace velmora::testing {

class DebuggerStandIn {
 public:
  explicit DebuggerStandIn(std::string browser) {
    server_.Get("/json/version", [this, browser](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content("{\"Browser\": \"" + browser + "\", \"Protocol-Version\": \"1.3\"}",
                      "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the debugger stand-in cannot bind a loopback port");
    thread_ = serve_when_ready(server_, "the debugger stand-in");
  }
  DebuggerStandIn(const DebuggerStandIn&) = delete;
  DebuggerStandIn& operator=(const DebuggerStandIn&) = delete;
  ~DebuggerStandIn() {
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> requests_{0};
  int port_ = 0;
};

}  // namespace velmora::testing
