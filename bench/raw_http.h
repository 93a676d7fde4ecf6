// The floor of every benchmark: WebDriver commands as bare HTTP requests over one keep-alive
// connection, with prepared bodies and no parsing beyond the status, timed one request at a time.
#pragma once

#include <string>

namespace velmora::bench {

struct RawReply {
  long status = 0;
  std::string body;
  double milliseconds = 0;  // the round trip, from sending the request to the last byte of the reply
};

class RawHttp {
 public:
  explicit RawHttp(std::string driver_url);
  RawHttp(const RawHttp&) = delete;
  RawHttp& operator=(const RawHttp&) = delete;
  ~RawHttp();

  RawReply get(const std::string& path);
  RawReply post(const std::string& path, const std::string& body);

 private:
  RawReply exchange(const std::string& path, const std::string* body);

  std::string driver_url_;
  void* curl_ = nullptr;
  void* headers_ = nullptr;
};

// The id inside a reply holding one element ({"value": {"element-6066-...": id}}); throws when absent.
std::string element_id_of(const std::string& reply_body);

}  // namespace velmora::bench
