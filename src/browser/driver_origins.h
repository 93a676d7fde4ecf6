// The one list of where drivers, and the pages and lists naming them, may come from. The makers
// publish no checksums, and Chrome's Windows drivers are not code-signed: verified HTTPS from exactly
// these origins is what vouches for the program that is run. Update here when a maker moves.
#pragma once

#include <string>
#include <vector>

namespace velmora::browser::origins {

// Chrome for Testing: its page and version lists on GitHub Pages, its archives in one bucket of
// Google's storage, where anyone can make a bucket of their own, hence the path prefix.
inline const std::string kChromePage = "https://googlechromelabs.github.io/chrome-for-testing/#stable";
inline const std::string kChromeVersionList =
    "https://googlechromelabs.github.io/chrome-for-testing/"
    "latest-patch-versions-per-build-with-downloads.json";
inline const std::vector<std::string> kChromePageHosts = {"googlechromelabs.github.io"};
inline const std::vector<std::string> kChromeArchives = {"storage.googleapis.com/chrome-for-testing-public/"};

// Microsoft Edge: the WebDriver page, and the archive host (the older CDN host is retired).
inline const std::string kEdgePage =
    "https://developer.microsoft.com/en-us/microsoft-edge/tools/webdriver?form=MA13LH";
inline const std::vector<std::string> kEdgePageHosts = {"developer.microsoft.com"};
inline const std::string kEdgeArchiveOrigin = "https://msedgedriver.microsoft.com";
inline const std::vector<std::string> kEdgeArchives = {"msedgedriver.microsoft.com"};

}  // namespace velmora::browser::origins
