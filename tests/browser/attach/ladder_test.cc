// The attachment ladder against real headless Chromium and chromedriver on the fixed debugger port, a
// driver stand-in executable for Edge and for drivers that do not fit, and stand-ins for the download
// step and the installer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "browser/driver_folder.h"
#include "browser/driver_launcher.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_operator.h"
#include "platform/network.h"
#include "session/orderly_end.h"
#include "support/browser_harness.h"
#include "webdriver/transport.h"

namespace velmora::browser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using session::OrderlyEnd;

const fs::path kFakeDriver = FAKE_DRIVER_PATH;

class StandInProvisioning;

class StandInInstaller : public LadderInstaller {
 public:
  StandInInstaller(StandInProvisioning& owner, std::optional<fs::path> path)
      : owner_(owner), path_(std::move(path)) {}
  void run() override;
  std::string get_driver_path() override;

 private:
  StandInProvisioning& owner_;
  std::optional<fs::path> path_;
};

class StandInProvisioning : public DriverProvisioning, public fakes::CallRecorder {
 public:
  std::function<void()> chrome_download;     // what the download step does, besides being recorded
  std::optional<fs::path> chrome_installed;  // the installer's path; none: get_driver_path fails

  void note(const std::string& name) { record(name); }
  void download_chromedriver_gui() override {
    record("download_chromedriver_gui");
    if (chrome_download) chrome_download();
  }
  void download_edgedriver_gui() override { record("download_edgedriver_gui"); }
  std::unique_ptr<LadderInstaller> chrome_driver_installer() override {
    record("ChromeDriverInstaller");
    return std::make_unique<StandInInstaller>(*this, chrome_installed);
  }
  std::unique_ptr<LadderInstaller> edge_driver_installer() override {
    record("EdgeDriverInstaller");
    return std::make_unique<StandInInstaller>(*this, std::nullopt);
  }
};

void StandInInstaller::run() {
  owner_.note("run");
}
std::string StandInInstaller::get_driver_path() {
  owner_.note("get_driver_path");
  if (!path_) throw std::runtime_error("the driver manager obtained no driver");
  return path_->string();
}

// USERPROFILE pointed at a fresh home for one scenario, restored afterwards.
class TempHome {
 public:
  TempHome() {
    if (const char* old = std::getenv("USERPROFILE")) old_ = old;
    ::setenv("USERPROFILE", folder_.path().c_str(), 1);
    create_driver_folders(driver_folder(folder_.path()));
    fs::create_directories(driver_folder(folder_.path()) / kChromeDriverFolder);
  }
  ~TempHome() {
    if (old_) {
      ::setenv("USERPROFILE", old_->c_str(), 1);
    } else {
      ::unsetenv("USERPROFILE");
    }
  }
  fs::path chromedriver() const { return chromedriver_path(driver_folder(folder_.path())); }
  fs::path msedgedriver() const { return msedgedriver_path(driver_folder(folder_.path())); }
  fs::path spare(const std::string& name) const { return folder_.path() / name; }

 private:
  testing::TempFolder folder_;
  std::optional<std::string> old_;
};

enum class Driver : std::uint8_t { none, real, unfit, stand_in, older, broken };

// New Session refusals of a driver stand-in, in the real drivers' words.
constexpr std::string_view kOlderDriver =
    "session not created: cannot connect to chrome at localhost:9898\nfrom session not created: This version "
    "of "
    "ChromeDriver only supports Chrome version 114\nCurrent browser version is 156.0.7531.0";
constexpr std::string_view kBrokenBrowser = "session not created: Chrome failed to start: exited normally.";

void place(Driver driver, const fs::path& at) {
  fs::create_directories(at.parent_path());
  switch (driver) {
    case Driver::none:
      return;
    case Driver::real:
      fs::create_symlink(testing::kChromedriver, at);
      return;
    case Driver::unfit: {
      fs::copy_file(kFakeDriver, at);
      const std::ofstream marker(at.string() + ".refuse_timeouts");
      return;
    }
    case Driver::stand_in:
      fs::copy_file(kFakeDriver, at);
      return;
    case Driver::older:
    case Driver::broken:
      fs::copy_file(kFakeDriver, at);
      std::ofstream(at.string() + ".refuse_session")
          << (driver == Driver::older ? kOlderDriver : kBrokenBrowser);
      return;
  }
}

std::vector<std::string> recorded_lines(const fs::path& driver) {
  std::ifstream in(driver.string() + ".record");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

enum class Listening : std::uint8_t { nothing, chromium, late_chromium, listener };
enum class Outcome : std::uint8_t { chrome, edge, final_box, failure };

struct Scenario {
  std::string name;
  Listening chrome;
  bool edge_listening;
  Driver chrome_driver;
  Driver chrome_download;   // what the download step lays into the chromedriver folder
  bool download_fails;      // the maker's page cannot be read
  Driver chrome_installed;  // none: the installer obtains no path
  Outcome outcome;
  std::optional<long> page_load_ms;  // on the session returned; nothing: never set
  std::vector<std::string> calls;
  std::chrono::milliseconds start_wait = kBrowserStartWait;
};

// Chromium at Chrome's address comes up this long after the ladder has begun.
constexpr auto kLateStart = 2s;

// Chromium at Chrome's address, started kLateStart after construction on a thread of its own that keeps
// it until destruction: a child process dies with the thread that started it.
class LateChromium {
 public:
  explicit LateChromium(std::optional<testing::HeadlessChromium>& chromium)
      : thread_([&chromium, over = over_.get_future()] {
          std::this_thread::sleep_for(kLateStart);
          chromium.emplace(testing::fixture_url("webdriver_other.html"), 9898);
          over.wait();
          chromium.reset();
        }) {}
  LateChromium(const LateChromium&) = delete;
  LateChromium& operator=(const LateChromium&) = delete;
  ~LateChromium() {
    over_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> over_;
  std::thread thread_;
};

void check_outcome(const Scenario& s, std::optional<Attachment>& attachment, const std::string& failure,
                   bool ended, const fakes::FakeOperator& op, const std::vector<std::string>& edge_requests) {
  switch (s.outcome) {
    case Outcome::chrome: {
      ASSERT_TRUE(attachment) << failure;
      webdriver::Session& session = attachment->session;
      const auto page_text = session.wait_for_presence({webdriver::Strategy::class_name, "other-page"},
                                                       webdriver::Deadline::after(20s));
      EXPECT_EQ(session.text(page_text), "the other page");
      webdriver::Transport raw(session.driver_url());
      EXPECT_EQ(raw.execute(webdriver::command::kGetTimeouts, {session.id()}, 10s).at("pageLoad"),
                *s.page_load_ms);
      EXPECT_TRUE(edge_requests.empty());
      EXPECT_TRUE(op.calls.empty());
      break;
    }
    case Outcome::edge: {
      ASSERT_TRUE(attachment) << failure;
      ASSERT_EQ(edge_requests.size(), 1u);  // New Session only: a first attach sets no timeout
      EXPECT_EQ(edge_requests[0].substr(0, 14), "POST /session ");
      EXPECT_EQ(json::parse(edge_requests[0].substr(14)), json::parse(R"({"capabilities":{"alwaysMatch":{
          "browserName":"MicrosoftEdge","ms:edgeOptions":{"debuggerAddress":"localhost:9222","args":[
          "--disable-gpu","--disable-background-timer-throttling","--disable-notifications"]}}}})"));
      EXPECT_EQ(attachment->session.id(), "fake-session");
      EXPECT_TRUE(op.calls.empty());
      break;
    }
    case Outcome::final_box:
      EXPECT_TRUE(ended) << failure;
      EXPECT_EQ(op.calls,
                (std::vector<fakes::RecordedCall>{
                    {"message_box", {"Error", "Update your Chrome Browser and relaunch app", "error"}, {}}}));
      EXPECT_TRUE(edge_requests.empty());
      break;
    case Outcome::failure:
      EXPECT_FALSE(attachment);
      EXPECT_FALSE(ended);
      // First what the wait found, then what Edge's ladder met last.
      EXPECT_EQ(
          failure.rfind(
              "no browser listened at localhost:9898 (Chrome) or localhost:9222 (Edge) within 1 s; ", 0),
          0u)
          << failure;
      EXPECT_NE(failure.find("nothing listens at localhost:9222"), std::string::npos) << failure;
      EXPECT_TRUE(op.calls.empty());
      break;
  }
}

TEST(LadderTest, Scenarios) {
  const std::vector<std::string> repair = {"download_chromedriver_gui", "ChromeDriverInstaller", "run",
                                           "get_driver_path"};
  const Scenario scenarios[] = {
      {"fitting driver: one attach, the driver's own timeout, Edge untouched",
       Listening::chromium,
       true,
       Driver::real,
       Driver::none,
       false,
       Driver::none,
       Outcome::chrome,
       300000,
       {}},
      {"missing driver: download, second attach with 60 s",
       Listening::chromium,
       false,
       Driver::none,
       Driver::real,
       false,
       Driver::none,
       Outcome::chrome,
       60000,
       {"download_chromedriver_gui"}},
      // A download cannot make a browser listen.
      {"Chrome not listening: Edge at once, without a download",
       Listening::nothing,
       true,
       Driver::real,
       Driver::none,
       false,
       Driver::none,
       Outcome::edge,
       std::nullopt,
       {}},
      {"Chrome not listening and its driver missing: still no download",
       Listening::nothing,
       true,
       Driver::none,
       Driver::real,
       false,
       Driver::real,
       Outcome::edge,
       std::nullopt,
       {}},
      {"Chrome's maker page unreadable: Edge",
       Listening::chromium,
       true,
       Driver::none,
       Driver::none,
       true,
       Driver::none,
       Outcome::edge,
       std::nullopt,
       {"download_chromedriver_gui"}},
      {"unfit download: the installer's driver attaches with 60 s", Listening::chromium, false, Driver::none,
       Driver::unfit, false, Driver::real, Outcome::chrome, 60000, repair},
      {"unfit all the way: the final box, Edge untouched", Listening::listener, true, Driver::none,
       Driver::unfit, false, Driver::unfit, Outcome::final_box, std::nullopt, repair},
      {"installer without a driver: Edge", Listening::listener, true, Driver::none, Driver::unfit, false,
       Driver::none, Outcome::edge, std::nullopt, repair},
      {"neither browser listening",
       Listening::nothing,
       false,
       Driver::none,
       Driver::none,
       false,
       Driver::none,
       Outcome::failure,
       std::nullopt,
       {},
       1s},
      {"Chrome still starting: the wait ends when it listens, one attach",
       Listening::late_chromium,
       false,
       Driver::real,
       Driver::none,
       false,
       Driver::none,
       Outcome::chrome,
       300000,
       {}},
      {"driver older than the browser, no newer download: the installer's driver attaches with 60 s",
       Listening::chromium, false, Driver::older, Driver::none, false, Driver::real, Outcome::chrome, 60000,
       repair},
      {"downloaded driver older than the browser, and the installer's too: the final box",
       Listening::chromium, true, Driver::none, Driver::older, false, Driver::older, Outcome::final_box,
       std::nullopt, repair},
      {"second attach refused for another reason: Edge",
       Listening::chromium,
       true,
       Driver::none,
       Driver::broken,
       false,
       Driver::real,
       Outcome::edge,
       std::nullopt,
       {"download_chromedriver_gui"}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // A browser of the scenario or the test before may still be on its way out, its port still open: a
    // wait for a browser that is still starting would take it for the one to come.
    for (const int port : {9898, 9222}) {
      for (int tries = 0; tries < 60 && platform::accepts_connections("127.0.0.1", port, 250ms); ++tries) {
        std::this_thread::sleep_for(250ms);
      }
      ASSERT_FALSE(platform::accepts_connections("127.0.0.1", port, 250ms))
          << "port " << port << " is in use by another program; stop it before running this test";
    }
    TempHome home;
    std::optional<testing::HeadlessChromium> chromium;
    std::optional<fakes::FakeDriver> chrome_listener;
    std::optional<fakes::FakeDriver> edge_listener;
    if (s.chrome == Listening::chromium) chromium.emplace(testing::fixture_url("webdriver_other.html"), 9898);
    if (s.chrome == Listening::listener) chrome_listener.emplace(9898);
    if (s.edge_listening) edge_listener.emplace(9222);
    place(s.chrome_driver, home.chromedriver());
    place(Driver::stand_in, home.msedgedriver());

    StandInProvisioning provisioning;
    provisioning.chrome_download = [&] {
      if (s.download_fails) throw std::runtime_error("the maker's page cannot be fetched");
      place(s.chrome_download, home.chromedriver());
    };
    if (s.chrome_installed != Driver::none) {
      provisioning.chrome_installed = home.spare("installed/chromedriver");
      place(s.chrome_installed, *provisioning.chrome_installed);
    }
    fakes::FakeOperator op;

    std::optional<Attachment> attachment;
    std::string failure;
    bool ended = false;
    std::optional<LateChromium> late;
    if (s.chrome == Listening::late_chromium) late.emplace(chromium);
    const auto began = std::chrono::steady_clock::now();
    try {
      attachment.emplace(driver_launcher(provisioning, op, s.start_wait));
    } catch (const OrderlyEnd& end) {
      ended = true;
      EXPECT_EQ(end.exit_status(), 0);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(provisioning.names(), s.calls);
    if (s.chrome == Listening::late_chromium) {
      EXPECT_GE(took, kLateStart);
    }
    if (s.chrome == Listening::nothing && !s.edge_listening) {
      EXPECT_GE(took, s.start_wait);
    }

    const std::vector<std::string> edge_requests = recorded_lines(home.msedgedriver());
    try {
      check_outcome(s, attachment, failure, ended, op, edge_requests);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "checking the outcome: " << error.what();
    }
    if (s.chrome_driver == Driver::older || s.chrome_download == Driver::older) {
      // The older driver was asked for a session at the first and second attach (or the second alone)
      // and was never asked for a timeout.
      const std::vector<std::string> lines = recorded_lines(home.chromedriver());
      ASSERT_EQ(lines.size(), s.chrome_driver == Driver::older ? 2u : 1u) << ::testing::PrintToString(lines);
      for (const std::string& line : lines) EXPECT_EQ(line.substr(0, 14), "POST /session ");
    }
    if (s.chrome_download == Driver::unfit) {
      // The unfit driver got its session and refused the timeout, then was left for the installer.
      const std::vector<std::string> lines = recorded_lines(home.chromedriver());
      ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
      EXPECT_EQ(lines[1], R"(POST /session/fake-session/timeouts {"pageLoad":60000})");
    }
  }
}

TEST(LadderTest, NothingListeningFailsBeforeTheDriverStarts) {
  testing::TempFolder folder;
  const fs::path driver = folder.path() / "chromedriver";
  place(Driver::stand_in, driver);
  const int port = platform::free_loopback_port();
  const BrowserTarget target{"Test", "chrome", "goog:chromeOptions", "localhost",
                             port,   "",       chromedriver_path};
  try {
    attach(target, driver);
    ADD_FAILURE() << "attached";
  } catch (const AttachError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot attach to Test: nothing listens at localhost:" + std::to_string(port));
  }
  EXPECT_FALSE(fs::exists(driver.string() + ".record"));
}

TEST(LadderTest, DriverVersionRefusals) {
  struct Case {
    std::string name;
    std::string code;
    std::string message;
    bool does_not_fit;
  };
  const Case cases[] = {
      {"chromedriver", "session not created",
       "session not created: This version of ChromeDriver only supports Chrome version 114\nCurrent browser "
       "version is 156.0.7531.0 with binary path C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
       true},
      {"chromedriver attaching", "session not created", std::string(kOlderDriver), true},
      {"msedgedriver", "session not created",
       "session not created: This version of Microsoft Edge WebDriver only supports Microsoft Edge version "
       "112\n"
       "Current browser version is 114.0.1823.67 with binary path C:\\Program Files (x86)\\Microsoft\\Edge\\"
       "Application\\msedge.exe",
       true},
      {"older msedgedriver", "session not created",
       "session not created: This version of MSEdgeDriver only supports MSEdge version 96\nCurrent browser "
       "version is 112.0.1722.48",
       true},
      {"older chromedriver, a range", "session not created",
       "session not created: Chrome version must be between 70 and 73\n  (Driver info: "
       "chromedriver=2.45.615291)",
       true},
      {"older chromedriver, a floor", "session not created",
       "session not created: Chrome version must be >= 62.0.3202.0", true},
      {"no browser behind the address", "session not created",
       "session not created: cannot connect to chrome at localhost:9898\nfrom chrome not reachable", false},
      {"browser that cannot start", "session not created", std::string(kBrokenBrowser), false},
      {"version words under another error", "unknown error",
       "unknown error: This version of ChromeDriver only supports Chrome version 114", false},
      {"driver that cannot start", "", "cannot start the driver chromedriver", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver_does_not_fit(c.code, c.message), c.does_not_fit) << c.name;
  }
}

TEST(LadderTest, WaitGoesOnWhenEitherAddressListens) {
  const int first_port = platform::free_loopback_port();
  const int second_port = platform::free_loopback_port();
  const BrowserTarget first{"First",    "chrome", "goog:chromeOptions", "localhost",
                            first_port, "",       chromedriver_path};
  const BrowserTarget second{"Second",    "chrome", "goog:chromeOptions", "localhost",
                             second_port, "",       chromedriver_path};

  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for_debugger({&first, &second}, 300ms), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);

  // The second address starts listening half a second in; the wait goes on then, not at its limit.
  std::optional<fakes::FakeDriver> listener;
  std::chrono::steady_clock::time_point listening;
  std::thread late([&] {
    std::this_thread::sleep_for(500ms);
    listener.emplace(second_port);
    listening = std::chrono::steady_clock::now();
  });
  began = std::chrono::steady_clock::now();
  const BrowserTarget* found = wait_for_debugger({&first, &second}, 20s);
  const auto returned = std::chrono::steady_clock::now();
  late.join();
  EXPECT_EQ(found, &second);
  EXPECT_GE(returned - began, 500ms);
  EXPECT_LT(returned - listening, 1s);
  RecordProperty(
      "reaction_us",
      std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(returned - listening).count()));

  // Both listening: the first in the order given.
  const fakes::FakeDriver also(first_port);
  EXPECT_EQ(wait_for_debugger({&first, &second}, 0ms), &first);
}

TEST(LadderTest, SessionOptionsPerBrowser) {
  EXPECT_EQ(session_options(chrome_target()), json::parse(R"({"browserName":"chrome","goog:chromeOptions":{
      "debuggerAddress":"localhost:9898","args":["--disable-gpu","--disable-background-timer-throttling",
      "--disable-notifications"]}})"));
  EXPECT_EQ(session_options(edge_target()), json::parse(R"({"browserName":"MicrosoftEdge","ms:edgeOptions":{
      "debuggerAddress":"localhost:9222","args":["--disable-gpu","--disable-background-timer-throttling",
      "--disable-notifications"]}})"));
  EXPECT_EQ(chrome_target().final_error_text, "Update your Chrome Browser and relaunch app");
  EXPECT_EQ(edge_target().final_error_text, "Update your Edge Browser and relaunch app");
}

TEST(LadderTest, ProbeFindsListenersOnEitherLoopbackFamily) {
  httplib::Server v6;
  const int v6_port = v6.bind_to_any_port("::1");
  ASSERT_GT(v6_port, 0);
  fakes::FakeDriver v4;
  const int closed_port = platform::free_loopback_port();
  EXPECT_TRUE(platform::accepts_connections("localhost", v4.port(), 250ms));
  EXPECT_TRUE(platform::accepts_connections("127.0.0.1", v4.port(), 250ms));
  EXPECT_TRUE(platform::accepts_connections("::1", v6_port, 250ms));  // listening without accepting yet
  EXPECT_FALSE(platform::accepts_connections("localhost", closed_port, 250ms));
  EXPECT_FALSE(platform::accepts_connections("::1", closed_port, 250ms));
}

}  // namespace
}  // namespace velmora::browser
