#include "support/https_server.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/loopback_server.h"

namespace velmora::testing {
namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("test certificate step failed: " + command);
  }
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
  const std::filesystem::path dir = folder_.path();
  const std::string d = "'" + dir.string() + "/";
  ca_file_ = dir / "ca.pem";
  {
    std::ofstream ext(dir / "server.ext");
    ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
           "extendedKeyUsage=serverAuth\n";
  }
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  run("openssl req -x509" + ec + " -keyout " + d + "ca.key' -out " + d +
      "ca.pem' -days 2 -subj '/CN=Velmora test CA' -addext 'basicConstraints=critical,CA:TRUE' -addext "
      "'keyUsage=critical,keyCertSign,cRLSign'");
  run("openssl req" + ec + " -keyout " + d + "server.key' -out " + d + "server.csr' -subj '/CN=127.0.0.1'");
  run("openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
      "ca.key' -CAcreateserial -out " + d + "server.pem' -days 2 -extfile " + d + "server.ext'");
  server_ = std::make_unique<httplib::SSLServer>((dir / "server.pem").string().c_str(),
                                                 (dir / "server.key").string().c_str());
  if (!server_->is_valid()) throw std::runtime_error("the test HTTPS server cannot load its certificate");
}

void HttpsTestServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test HTTPS server cannot bind a loopback port");
  thread_ = serve_when_ready(*server_, "the test HTTPS server");
}

HttpsTestServer::~HttpsTestServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace velmora::testing
