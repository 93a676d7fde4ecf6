// A driver executable stand-in for the attachment ladder (msedgedriver cannot be installed here, and a
// driver that refuses timeouts cannot be made from chromedriver). Run as DRIVER --port=N, it serves
// until it is stopped. Beside its own path (argv[0]):
//   <argv0>.record           gets one line per request: METHOD PATH BODY
//   <argv0>.refuse_timeouts  when present, Set Timeouts fails as an unfit driver's would
//   <argv0>.refuse_session   when present, New Session to a listening browser fails with "session not
//                            created" and this file's text as the message (a driver's version refusal)
// New Session accepts the Chrome or Edge options, and fails like a real driver when nothing listens at
// their debuggerAddress.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "fakes/fake_driver.h"
#include "platform/network.h"

namespace {

using json = nlohmann::json;

bool listens(const std::string& address) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  return velmora::platform::accepts_connections(
      address.substr(0, colon), std::stoi(address.substr(colon + 1)), std::chrono::milliseconds(250));
}

std::optional<std::string> file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--port=", 0) == 0) port = std::stoi(arg.substr(7));
  }
  if (port == 0) return 2;
  const std::string self = argv[0];
  const std::string record_file = self + ".record";
  const bool refuse_timeouts = std::filesystem::exists(self + ".refuse_timeouts");
  const std::optional<std::string> session_refusal = file_text(self + ".refuse_session");

  auto record = [record_file](const httplib::Request& request) {
    std::ofstream(record_file, std::ios::app)
        << request.method << ' ' << request.path << ' ' << request.body << '\n';
  };
  std::vector<velmora::fakes::FakeDriver::Route> routes;
  routes.push_back(
      {"POST", "/session",
       [record, session_refusal](const httplib::Request& request, httplib::Response& response) {
         record(request);
         const json body = json::parse(request.body, nullptr, false);
         const json always = body.is_object()
                                 ? body.value("/capabilities/alwaysMatch"_json_pointer, json::object())
                                 : json::object();
         for (const char* key : {"goog:chromeOptions", "ms:edgeOptions"}) {
           if (!always.contains(key)) continue;
           const std::string address = always[key].value("debuggerAddress", "");
           if (!listens(address)) {
             velmora::fakes::reply_error(response, 500, "session not created",
                                         "cannot connect to " + address);
             return;
           }
           if (session_refusal) {
             velmora::fakes::reply_error(response, 500, "session not created", *session_refusal);
             return;
           }
           velmora::fakes::reply_value(response, {{"sessionId", "fake-session"}, {"capabilities", always}});
           return;
         }
         velmora::fakes::reply_error(response, 500, "session not created", "no browser options");
       }});
  routes.push_back({"POST", "/session/[^/]+/timeouts",
                    [record, refuse_timeouts](const httplib::Request& request, httplib::Response& response) {
                      record(request);
                      if (refuse_timeouts) {
                        velmora::fakes::reply_error(response, 500, "unknown error",
                                                    "this driver does not fit the browser");
                      } else {
                        velmora::fakes::reply_value(response, nullptr);
                      }
                    }});
  velmora::fakes::FakeDriver driver(port, std::move(routes));
  driver.wait();
  return 0;
}
