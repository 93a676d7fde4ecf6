// The proxy that the user configured for the system, for downloads made without proxy variables.
#pragma once

#include <optional>
#include <string>

namespace velmora::platform {

// The proxy ("http://host:port") through which url should go by the current user's system settings,
// or nothing for a direct connection. Proxy variables (https_proxy, all_proxy and their upper-case
// forms) take precedence and give nothing here, as the HTTPS client reads them itself. On Windows
// the user's Internet settings, with automatic detection and a configuration script; elsewhere the
// variables are the system's setting, and this gives nothing.
std::optional<std::string> system_proxy_for(const std::string& url);

// The proxy for a URL of the given scheme in a Windows proxy list ("host:port", or
// "http=host:port;https=host:port", entries separated by ";" or whitespace), as "http://host:port";
// nothing when the list names none for the scheme. Only the first matching entry counts.
std::optional<std::string> proxy_in_list(const std::string& list, const std::string& scheme);

// Whether host is exempt by a Windows bypass list: entries separated by ";" or whitespace, "*" for
// any run of characters, "<local>" for a host name without a dot; compared without regard to case.
bool bypasses_proxy(const std::string& list, const std::string& host);

}  // namespace velmora::platform
