#include "page/expiry.h"

#include <stdexcept>
#include <utility>

#include "page/locators.h"
#include "page/page_failure.h"
#include "session/time_periods.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using session::find_time_period;
using webdriver::Deadline;
using webdriver::Element;
using webdriver::Session;

// Chooses the code in the expiry selector. The entries are listed at once, without waiting for the
// selector to open, and every entry labelled with the code is clicked, not only the first.
void choose_period(Session& session, const Element& control, const std::string& code) {
  session.click(control);
  for (const auto& entry : session.find_all(locator(PageElement::expiry_entries))) {
    if (session.text(entry) == code) {
      session.click(entry);
    }
  }
}

}  // namespace

PeriodTiming wait_time(const std::optional<std::string>& time_period) {
  const auto period = time_period ? find_time_period(*time_period) : std::nullopt;
  if (!period) {
    throw std::runtime_error("Invalid time period");
  }
  return {std::string(period->display), period->seconds, std::chrono::seconds(period->seconds + 1)};
}

void time_period_check(Session& session, const std::optional<std::string>& time_period,
                       std::ostream& console) {
  const PeriodTiming timing = wait_time(time_period);
  const auto unreachable = [&] {
    const std::string text = module_message("time_period_check", "element not reachable!");
    page_failure_stop(console, text, text);
  };
  try {
    // Found again when the page replaced them (a reload between cycles). The choice itself is not
    // repeated: entries that leave while they are chosen are the page's fault, named as such.
    const auto [control, differs] = named_step("time_period_check", "reading the expiry control", [&] {
      const auto found = session.wait_for_presence(locator(PageElement::expiry_control),
                                                   Deadline::after(timing.wait_budget));
      return std::pair{found, session.text(found) != timing.expected_display};
    });
    if (differs) {
      named_step(
          "time_period_check", "choosing the period in the expiry selector",
          [&, control = control] { choose_period(session, control, *time_period); }, 0);
    }
    named_step("time_period_check", "clicking the site header",
               [&] { session.click(session.find(locator(PageElement::site_header))); });
  } catch (const webdriver::TimeoutError&) {
    unreachable();
  } catch (const webdriver::NoSuchElementError&) {
    unreachable();
  } catch (const webdriver::ClickInterceptedError&) {
    unreachable();
  }
}

}  // namespace velmora::page
