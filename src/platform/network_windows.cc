#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "platform/network.h"

namespace velmora::platform {
namespace {

void start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("cannot start Windows sockets");
}

bool connects(const addrinfo& address, std::chrono::milliseconds limit) {
  SOCKET fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (fd == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  ::ioctlsocket(fd, FIONBIO, &non_blocking);
  bool accepted = false;
  if (::connect(fd, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
    accepted = true;
  } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
    WSAPOLLFD waiting{fd, POLLOUT, 0};
    if (::WSAPoll(&waiting, 1, static_cast<INT>(limit.count())) == 1 && (waiting.revents & POLLOUT) != 0) {
      int error = 0;
      int length = sizeof error;
      accepted =
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
    }
  }
  ::closesocket(fd);
  return accepted;
}

}  // namespace

int free_loopback_port() {
  start_winsock();
  SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) throw std::runtime_error("cannot open a socket to find a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::closesocket(fd);
  if (!ok) throw std::runtime_error("cannot find a free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

bool accepts_connections(const std::string& host, int port, std::chrono::milliseconds limit) {
  start_winsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) return false;
  bool accepted = false;
  for (const addrinfo* address = addresses; address != nullptr && !accepted; address = address->ai_next) {
    accepted = connects(*address, limit);
  }
  ::freeaddrinfo(addresses);
  return accepted;
}

}  // namespace velmora::platform
