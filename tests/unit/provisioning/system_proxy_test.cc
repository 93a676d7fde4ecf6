// Reading the Windows proxy settings' text forms: the proxy list and the bypass list.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/proxy.h"

namespace velmora::platform {
namespace {

TEST(ProxyList, PicksTheEntryForTheSchemeOrTheOneForAll) {
  struct Case {
    std::string list;
    std::optional<std::string> https;
  };
  for (const Case& c : {
           Case{"127.0.0.1:3128", "http://127.0.0.1:3128"},
           Case{"proxy.example:8080", "http://proxy.example:8080"},
           Case{"http=web:80;https=secure:443", "http://secure:443"},
           Case{"HTTPS=secure:443 ftp=files:21", "http://secure:443"},
           Case{"http=web:80", std::nullopt},
           Case{"all:1;https=secure:443", "http://secure:443"},  // the scheme's own entry wins
           Case{"first:1;second:2", "http://first:1"},
           Case{"https=socks5://sock:1080", "socks5://sock:1080"},
           Case{"", std::nullopt},
           Case{" ; ;", std::nullopt},
           Case{"https=", std::nullopt},
       }) {
    EXPECT_EQ(proxy_in_list(c.list, "https"), c.https) << c.list;
  }
}

TEST(ProxyBypass, MatchesLocalNamesAndWildcardsWithoutRegardToCase) {
  struct Case {
    std::string list;
    std::string host;
    bool bypassed;
  };
  for (const Case& c : {
           Case{"<local>", "intranet", true},
           Case{"<local>", "storage.googleapis.com", false},
           Case{"*.googleapis.com", "Storage.GoogleAPIs.com", true},
           Case{"*.googleapis.com", "googleapis.com", false},
           Case{"msedgedriver.microsoft.com;127.*", "127.0.0.1", true},
           Case{"msedgedriver.microsoft.com 10.*", "msedgedriver.microsoft.com", true},
           Case{"*.example", "storage.googleapis.com", false},
           Case{"", "anything", false},
       }) {
    EXPECT_EQ(bypasses_proxy(c.list, c.host), c.bypassed) << c.list << " / " << c.host;
  }
}

}  // namespace
}  // namespace velmora::platform
