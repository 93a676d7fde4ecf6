// A WebDriver driver stand-in on loopback: answers /status and New Session like a driver, records every
// request, and lets a test replace the answer to any command (errors, bad bodies, drops, slow replies).
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace velmora::fakes {

struct DriverRequest {
  std::string method;
  std::string path;
  std::string body;
  int remote_port;  // tells one kept-alive connection from several
};

class FakeDriver {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  struct Route {
    std::string method;
    std::string path_pattern;
    Handler handler;
  };

  // Listens on 127.0.0.1:port (a free port when 0). New Session answers with id "fake-session" and
  // echoes the capabilities; every other command of the W3C table answers {"value": null}, and a path
  // outside the table gets 404 with the W3C "unknown command" error, as at a real driver. routes take
  // effect before the first request can arrive, as on() would after it.
  explicit FakeDriver(int port = 0, std::vector<Route> routes = {});
  FakeDriver(const FakeDriver&) = delete;
  FakeDriver& operator=(const FakeDriver&) = delete;
  ~FakeDriver();

  // Replaces the answer for method ("GET", "POST") and paths matching path_pattern (a regex over the
  // whole path); the latest matching rule wins.
  void on(const std::string& method, const std::string& path_pattern, Handler handler);

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<DriverRequest> requests() const;
  // Blocks until the server loop ends (for the stand-in executable).
  void wait();

 private:
  void serve(const httplib::Request& request, httplib::Response& response);

  httplib::Server server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Route> rules_;
  std::vector<DriverRequest> requests_;
  std::thread thread_;
};

// W3C-shaped replies.
void reply_value(httplib::Response& response, const nlohmann::json& value, int status = 200);
void reply_error(httplib::Response& response, int status, const std::string& code,
                 const std::string& message);

}  // namespace velmora::fakes
