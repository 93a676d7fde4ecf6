#include "page/readings.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "page/locators.h"
#include "page/page_failure.h"
#include "text/number_text.h"
#include "text/quoted.h"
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
constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

std::string_view trimmed(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// The console takes one line per diagnostic; the driver's descriptions carry line breaks of their own
// ("...\n  (Session info: ...)"), folded here into single blanks.
std::string one_line(std::string_view description) {
  std::string line;
  bool folding = false;
  for (const char c : description) {
    if (c == '\n' || c == '\r') {
      folding = true;
    } else if (folding && (c == ' ' || c == '\t')) {
      continue;
    } else {
      if (folding && !line.empty()) {
        line += ' ';
      }
      folding = false;
      line += c;
    }
  }
  return line;
}

std::string rate_display_text(Session& session) {
  return session.text(
      session.wait_for_presence(locator(PageElement::payout_rate_display), Deadline::after(kReadingWait)));
}

}  // namespace

std::string rate_number_text(std::string_view rate_text) {
  return std::string(trimmed(trimmed(trimmed(rate_text, kWhiteSpace), "+"), "%"));
}

std::optional<std::string> balance_start(Session& session, std::ostream& console) {
  try {
    const Element block = session.find(locator(PageElement::balance_block));
    return session.text(session.find_in(block, locator(PageElement::balance_text)));
  } catch (const std::exception& failure) {
    console << "An error occurred: " << one_line(failure.what()) << std::endl;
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

bool percentage_check(Session& session, Operator& op, std::ostream& console) {
  Element display;
  try {
    display =
        session.wait_for_presence(locator(PageElement::payout_rate_display), Deadline::after(kReadingWait));
  } catch (const webdriver::TimeoutError&) {
    page_failure_stop(op, console, module_message("percentage_check", "element not reachable!"),
                      module_message("percentage_check", "percentage element not reachable!"));
  }
  return trimmed(session.text(display), kWhiteSpace) != kUsualRate;
}

void pair_top(Session& session, Operator& op, std::ostream& console) {
  const auto click_or_stop = [&](const Element& element) {
    try {
      session.click(element);
    } catch (const webdriver::ClickInterceptedError&) {
      const std::string text = module_message("pair_top", "element not reachable!");
      page_failure_stop(op, console, text, text);
    }
  };
  click_or_stop(session.wait_for_presence(locator(PageElement::pair_chooser), Deadline::after(kReadingWait)));
  click_or_stop(session.find(locator(PageElement::pair_list_label)));
  session.press_key(webdriver::keys::escape);
}

}  // namespace velmora::page
