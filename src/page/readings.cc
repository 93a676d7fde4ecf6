#include "page/readings.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "page/locators.h"
#include "page/page_failure.h"
#include "text/number_text.h"
#include "text/one_line.h"
#include "text/quoted.h"
#include "text/trim.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using webdriver::Deadline;
using webdriver::Element;
using webdriver::Session;

constexpr auto kReadingWait = 20s;
constexpr std::string_view kUsualRate = "+92%";

std::string rate_display_text(Session& session) {
  return session.text(
      session.wait_for_presence(locator(PageElement::payout_rate_display), Deadline::after(kReadingWait)));
}

}  // namespace

std::string rate_number_text(std::string_view rate_text) {
  return std::string(text::trim(text::trim(text::trim(rate_text), "+"), "%"));
}

std::optional<std::string> balance_start(Session& session, std::ostream& console) {
  try {
    const Element block = session.find(locator(PageElement::balance_block));
    return session.text(session.find_in(block, locator(PageElement::balance_text)));
  } catch (const std::exception& failure) {
    console << "An error occurred: " << text::one_line(failure.what()) << std::endl;
    return std::nullopt;
  }
}

std::string profit_percent_str(Session& session) {
  return rate_number_text(rate_display_text(session));
}

double percent_decimal(Session& session) {
  const std::string rate = profit_percent_str(session);
  if (const auto number = text::parse_decimal(rate)) {
    return *number / 100;
  }
  throw std::runtime_error("percent_decimal(): the payout rate " + text::quoted(rate) + " is not a number");
}

bool rate_differs_from_usual(Session& session, std::ostream& console) {
  Element display;
  try {
    display =
        session.wait_for_presence(locator(PageElement::payout_rate_display), Deadline::after(kReadingWait));
  } catch (const webdriver::TimeoutError&) {
    page_failure_stop(console, module_message("percentage_check", "element not reachable!"),
                      module_message("percentage_check", "percentage element not reachable!"));
  }
  return text::trim(session.text(display)) != kUsualRate;
}

void pair_top(Session& session, std::ostream& console) {
  const auto click_or_stop = [&](const Element& element) {
    try {
      session.click(element);
    } catch (const webdriver::ClickInterceptedError&) {
      const std::string text = module_message("pair_top", "element not reachable!");
      page_failure_stop(console, text, text);
    }
  };
  click_or_stop(session.wait_for_presence(locator(PageElement::pair_chooser), Deadline::after(kReadingWait)));
  click_or_stop(session.find(locator(PageElement::pair_list_label)));
  session.press_key(webdriver::keys::escape);
}

}  // namespace velmora::page
