// The WebDriver commands the client sends, as one table of name, HTTP method and path template, and
// the one place where a template becomes a request path.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora::webdriver {

enum class Method { get, post };

// path holds "{...}" placeholders ("{session id}", "{element id}", "{name}"), filled in order.
struct Command {
  std::string_view name;
  Method method;
  std::string_view path;
};

namespace command {
inline constexpr Command kStatus{"Status", Method::get, "/status"};
inline constexpr Command kNewSession{"New Session", Method::post, "/session"};
inline constexpr Command kGetTimeouts{"Get Timeouts", Method::get, "/session/{session id}/timeouts"};
inline constexpr Command kSetTimeouts{"Set Timeouts", Method::post, "/session/{session id}/timeouts"};
inline constexpr Command kNavigateTo{"Navigate To", Method::post, "/session/{session id}/url"};
inline constexpr Command kRefresh{"Refresh", Method::post, "/session/{session id}/refresh"};
inline constexpr Command kFindElement{"Find Element", Method::post, "/session/{session id}/element"};
inline constexpr Command kFindElements{"Find Elements", Method::post, "/session/{session id}/elements"};
inline constexpr Command kFindElementFromElement{"Find Element From Element", Method::post,
                                                 "/session/{session id}/element/{element id}/element"};
inline constexpr Command kFindElementsFromElement{"Find Elements From Element", Method::post,
                                                  "/session/{session id}/element/{element id}/elements"};
inline constexpr Command kGetElementAttribute{"Get Element Attribute", Method::get,
                                              "/session/{session id}/element/{element id}/attribute/{name}"};
inline constexpr Command kGetElementProperty{"Get Element Property", Method::get,
                                             "/session/{session id}/element/{element id}/property/{name}"};
inline constexpr Command kGetElementText{"Get Element Text", Method::get,
                                         "/session/{session id}/element/{element id}/text"};
inline constexpr Command kElementClick{"Element Click", Method::post,
                                       "/session/{session id}/element/{element id}/click"};
inline constexpr Command kElementSendKeys{"Element Send Keys", Method::post,
                                          "/session/{session id}/element/{element id}/value"};
inline constexpr Command kGetPageSource{"Get Page Source", Method::get, "/session/{session id}/source"};
inline constexpr Command kExecuteScript{"Execute Script", Method::post, "/session/{session id}/execute/sync"};
inline constexpr Command kExecuteAsyncScript{"Execute Async Script", Method::post,
                                             "/session/{session id}/execute/async"};
inline constexpr Command kPerformActions{"Perform Actions", Method::post, "/session/{session id}/actions"};
inline constexpr Command kTakeScreenshot{"Take Screenshot", Method::get, "/session/{session id}/screenshot"};
}  // namespace command

// The request path of command with its placeholders filled by values, in order, each percent-encoded
// as one path segment. std::invalid_argument when the number of values does not match the template.
std::string command_path(const Command& command, std::initializer_list<std::string_view> values);

}  // namespace velmora::webdriver
