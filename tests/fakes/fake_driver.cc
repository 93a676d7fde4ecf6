#include "fakes/fake_driver.h"

#include <chrono>
#include <regex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/loopback_server.h"

namespace velmora::fakes {
namespace {

// The endpoints of the W3C WebDriver command table, written out here rather than taken from the client,
// so that a path the client builds wrongly meets a 404 as it would at a real driver.
struct Endpoint {
  const char* method;
  const char* pattern;
};
constexpr Endpoint kDriverEndpoints[] = {{"POST", "/session"}, {"GET", "/status"}};
// Below /session/{session id}.
constexpr Endpoint kSessionEndpoints[] = {
    {"DELETE", ""},
    {"GET", "/timeouts"},
    {"POST", "/timeouts"},
    {"POST", "/url"},
    {"GET", "/url"},
    {"POST", "/back"},
    {"POST", "/forward"},
    {"POST", "/refresh"},
    {"GET", "/title"},
    {"GET", "/window"},
    {"DELETE", "/window"},
    {"POST", "/window"},
    {"POST", "/window/new"},
    {"GET", "/window/handles"},
    {"POST", "/frame"},
    {"POST", "/frame/parent"},
    {"GET", "/window/rect"},
    {"POST", "/window/rect"},
    {"POST", "/window/maximize"},
    {"POST", "/window/minimize"},
    {"POST", "/window/fullscreen"},
    {"GET", "/element/active"},
    {"GET", "/element/[^/]+/shadow"},
    {"POST", "/element"},
    {"POST", "/elements"},
    {"POST", "/element/[^/]+/element"},
    {"POST", "/element/[^/]+/elements"},
    {"POST", "/shadow/[^/]+/element"},
    {"POST", "/shadow/[^/]+/elements"},
    {"GET", "/element/[^/]+/selected"},
    {"GET", "/element/[^/]+/attribute/[^/]+"},
    {"GET", "/element/[^/]+/property/[^/]+"},
    {"GET", "/element/[^/]+/css/[^/]+"},
    {"GET", "/element/[^/]+/text"},
    {"GET", "/element/[^/]+/name"},
    {"GET", "/element/[^/]+/rect"},
    {"GET", "/element/[^/]+/enabled"},
    {"GET", "/element/[^/]+/computedrole"},
    {"GET", "/element/[^/]+/computedlabel"},
    {"POST", "/element/[^/]+/click"},
    {"POST", "/element/[^/]+/clear"},
    {"POST", "/element/[^/]+/value"},
    {"GET", "/source"},
    {"POST", "/execute/sync"},
    {"POST", "/execute/async"},
    {"GET", "/cookie"},
    {"GET", "/cookie/[^/]+"},
    {"POST", "/cookie"},
    {"DELETE", "/cookie/[^/]+"},
    {"DELETE", "/cookie"},
    {"POST", "/actions"},
    {"DELETE", "/actions"},
    {"POST", "/alert/dismiss"},
    {"POST", "/alert/accept"},
    {"GET", "/alert/text"},
    {"POST", "/alert/text"},
    {"GET", "/screenshot"},
    {"GET", "/element/[^/]+/screenshot"},
    {"POST", "/print"},
};

bool is_w3c_command(const std::string& method, const std::string& path) {
  static const std::vector<std::pair<std::string, std::regex>> kKnown = [] {
    std::vector<std::pair<std::string, std::regex>> known;
    for (const Endpoint& endpoint : kDriverEndpoints)
      known.emplace_back(endpoint.method, std::regex(endpoint.pattern));
    for (const Endpoint& endpoint : kSessionEndpoints) {
      known.emplace_back(endpoint.method, std::regex(std::string("/session/[^/]+") + endpoint.pattern));
    }
    return known;
  }();
  for (const auto& [known_method, pattern] : kKnown) {
    if (known_method == method && std::regex_match(path, pattern)) return true;
  }
  return false;
}

}  // namespace

void reply_value(httplib::Response& response, const nlohmann::json& value, int status) {
  response.status = status;
  response.set_content(nlohmann::json{{"value", value}}.dump(), "application/json; charset=utf-8");
}

void reply_error(httplib::Response& response, int status, const std::string& code,
                 const std::string& message) {
  reply_value(response, {{"error", code}, {"message", message}, {"stacktrace", ""}}, status);
}

FakeDriver::FakeDriver(int port, std::vector<Route> routes) {
  on("GET", "/status", [](const httplib::Request&, httplib::Response& response) {
    reply_value(response, {{"ready", true}, {"message", "stand-in ready"}});
  });
  on("POST", "/session", [](const httplib::Request& request, httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const auto capabilities =
        body.is_object() ? body.value("capabilities", nlohmann::json::object()) : nlohmann::json::object();
    reply_value(response, {{"sessionId", "fake-session"}, {"capabilities", capabilities}});
  });
  for (Route& route : routes) on(route.method, route.path_pattern, std::move(route.handler));
  server_.set_keep_alive_max_count(100000);
  server_.set_keep_alive_timeout(60);
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Delete(".*", handler);
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
  } else if (server_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0)
    throw std::runtime_error("the driver stand-in cannot listen on port " + std::to_string(port));
  // A stop() before the loop runs would be lost and leave the thread serving forever.
  thread_ = testing::serve_when_ready(server_, "the driver stand-in");
}

FakeDriver::~FakeDriver() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeDriver::wait() {
  if (thread_.joinable()) thread_.join();
}

void FakeDriver::on(const std::string& method, const std::string& path_pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  rules_.push_back({method, path_pattern, std::move(handler)});
}

std::vector<DriverRequest> FakeDriver::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeDriver::serve(const httplib::Request& request, httplib::Response& response) {
  Handler chosen;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.method, request.path, request.body, request.remote_port});
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
      if (rule->method == request.method && std::regex_match(request.path, std::regex(rule->path_pattern))) {
        chosen = rule->handler;
        break;
      }
    }
  }
  if (chosen) {
    chosen(request, response);
  } else if (is_w3c_command(request.method, request.path)) {
    reply_value(response, nullptr);
  } else {
    reply_error(response, 404, "unknown command", "unknown command: " + request.method + " " + request.path);
  }
}

}  // namespace velmora::fakes
