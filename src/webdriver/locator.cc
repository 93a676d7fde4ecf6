#include "webdriver/locator.h"

namespace velmora::webdriver {

WireLocator to_wire(const Locator& locator) {
  switch (locator.strategy) {
    case Strategy::class_name:
      // Sent unchanged after the dot, so blanks and dots keep their CSS meaning.
      return {"css selector", "." + locator.value};
    case Strategy::css_selector:
      return {"css selector", locator.value};
    case Strategy::tag_name:
      return {"tag name", locator.value};
  }
  return {"css selector", locator.value};
}

}  // namespace velmora::webdriver
