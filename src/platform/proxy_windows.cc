#include <windows.h>
#include <winhttp.h>

#include <array>
#include <cstdlib>

#include "platform/proxy.h"
#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

// The strings WinHTTP hands out are the caller's to free with GlobalFree.
struct OwnedText {
  LPWSTR text = nullptr;
  OwnedText() = default;
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() {
    if (text != nullptr) ::GlobalFree(text);
  }
  std::string utf8() const { return text != nullptr ? utf8_of(text) : std::string(); }
};

struct Session {
  HINTERNET handle = nullptr;
  Session() {
    handle = ::WinHttpOpen(L"Velmora", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (handle != nullptr) ::WinHttpCloseHandle(handle);
  }
};

bool proxy_variable_set() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::string scheme_of(const std::string& url) {
  return url.substr(0, url.find(':'));
}

std::string host_of(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return {};
  std::string rest = url.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  rest = rest.substr(rest.rfind('@') == std::string::npos ? 0 : rest.rfind('@') + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

// What automatic detection or the configuration script says: a proxy, a direct connection (nothing
// inside), or nothing at all when neither could be used.
std::optional<std::optional<std::string>> automatic_proxy(
    const std::string& url, const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config) {
  Session session;
  if (session.handle == nullptr) return std::nullopt;
  // A script host that does not answer must not hold up the download for long.
  constexpr int kLimitMs = 10000;
  ::WinHttpSetTimeouts(session.handle, kLimitMs, kLimitMs, kLimitMs, kLimitMs);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (config.lpszAutoConfigUrl != nullptr) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  const std::wstring wide_url = wide_of(url);
  if (!::WinHttpGetProxyForUrl(session.handle, wide_url.c_str(), &options, &info)) return std::nullopt;
  OwnedText proxy;
  proxy.text = info.lpszProxy;
  OwnedText bypass;
  bypass.text = info.lpszProxyBypass;
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.text == nullptr) {
    return std::optional<std::string>();
  }
  return proxy_in_list(proxy.utf8(), scheme_of(url));
}

}  // namespace

std::optional<std::string> system_proxy_for(const std::string& url) {
  if (proxy_variable_set()) return std::nullopt;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  OwnedText script;
  script.text = config.lpszAutoConfigUrl;
  OwnedText manual;
  manual.text = config.lpszProxy;
  OwnedText bypass;
  bypass.text = config.lpszProxyBypass;
  if (config.fAutoDetect || config.lpszAutoConfigUrl != nullptr) {
    if (auto found = automatic_proxy(url, config)) return *found;
  }
  // Windows' own order: the manual proxy applies when detection and the script gave nothing.
  if (manual.text == nullptr) return std::nullopt;
  if (bypasses_proxy(bypass.utf8(), host_of(url))) return std::nullopt;
  return proxy_in_list(manual.utf8(), scheme_of(url));
}

}  // namespace velmora::platform
