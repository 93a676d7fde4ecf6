#include "raw_http.h"

#include <curl/curl.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmora::bench {
namespace {

size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

RawHttp::RawHttp(std::string driver_url) : driver_url_(std::move(driver_url)) {
  curl_ = curl_easy_init();
  if (curl_ == nullptr) throw std::runtime_error("raw floor: libcurl could not start");
  headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
  auto* curl = static_cast<CURL*>(curl_);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

RawHttp::~RawHttp() {
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
  curl_easy_cleanup(static_cast<CURL*>(curl_));
}

RawReply RawHttp::get(const std::string& path) {
  return exchange(path, nullptr);
}

RawReply RawHttp::post(const std::string& path, const std::string& body) {
  return exchange(path, &body);
}

RawReply RawHttp::exchange(const std::string& path, const std::string* body) {
  auto* curl = static_cast<CURL*>(curl_);
  RawReply reply;
  const std::string url = driver_url_ + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers_));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  }
  const auto start = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(curl);
  reply.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (code != CURLE_OK) {
    throw std::runtime_error("raw floor: " + path + ": " + curl_easy_strerror(code));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

std::string element_id_of(const std::string& reply_body) {
  const auto reply = nlohmann::json::parse(reply_body, nullptr, false);
  if (reply.is_object() && reply.contains("value") && reply["value"].is_object()) {
    for (const auto& [key, value] : reply["value"].items()) {
      if (key.rfind("element-", 0) == 0 && value.is_string()) return value.get<std::string>();
    }
  }
  throw std::runtime_error("raw floor: no element in the reply " + reply_body.substr(0, 200));
}

}  // namespace velmora::bench
