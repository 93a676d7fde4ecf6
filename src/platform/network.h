// The bits of TCP networking the driver layer needs: a free loopback port, and whether anything
// accepts connections at a host and port.
#pragma once

#include <chrono>
#include <string>

namespace velmora::platform {

// A TCP port on 127.0.0.1 that nothing listens on right now (the system's choice). Throws
// std::runtime_error when no socket can be opened.
int free_loopback_port();

// Tries every address that host resolves to (for "localhost" both 127.0.0.1 and ::1) and returns true
// as soon as one accepts a TCP connection; false when none does within limit each.
bool accepts_connections(const std::string& host, int port, std::chrono::milliseconds limit);

}  // namespace velmora::platform
