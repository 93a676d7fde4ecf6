// A real HTTPS server on a free loopback port for download tests, with a throw-away certificate
// authority made at start (openssl command) whose certificate the client is given to trust.
#pragma once

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT  // normally given by the velmora_httplib target
#endif
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/scratch_folder.h"

namespace velmora::testing {

class HttpsTestServer {
 public:
  // The certificate is valid for 127.0.0.1 and for localhost.
  HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;
  ~HttpsTestServer();

  // Register handlers before start().
  httplib::SSLServer& routes() { return *server_; }
  void start();

  int port() const { return port_; }
  // "https://127.0.0.1:PORT"
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The same server under the name "localhost": another host as far as host checks go.
  std::string localhost_origin() const { return "https://localhost:" + std::to_string(port_); }
  const std::filesystem::path& ca_file() const { return ca_file_; }

 private:
  ScratchFolder folder_;
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace velmora::testing
