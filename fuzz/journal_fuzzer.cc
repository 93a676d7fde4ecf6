// Fuzzes the reading of a journal CSV that this agent did not just write (an earlier agent's, imported
// once; the same reader that velmora-check uses): any bytes either read, or fail with a message; a session
// read from them holds only values a session can have written.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "session/resume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  velmora::session::LastSession last;
  try {
    last = velmora::session::read_last_session(in);
  } catch (const std::runtime_error& e) {
    require(std::string(e.what()).size() > 0, "a refusal says why");
    return 0;
  }
  if (!last.point) return 0;
  const velmora::session::ResumePoint& point = *last.point;
  const velmora::session::Books& books = point.books;
  require(std::isfinite(books.current_balance) && books.current_balance >= 0, "a balance a session can have");
  require(std::isfinite(books.total_loss) && books.total_loss >= 0, "a total loss a session can have");
  require(point.trade_capital > 0 && std::isfinite(point.trade_capital), "a capital a session can have");
  require(books.num_losses >= 0 && books.num_losses <= point.last_cycle, "no more losses than trades");
  require(books.num_cons_losses >= 0 && books.num_cons_losses <= books.num_losses,
          "no more in a row than since the last win");
  if (point.open_order) {
    require(point.open_order->cycle == point.last_cycle + 1, "the open order follows the last booking");
    require(point.open_order->stake > 0 && std::isfinite(point.open_order->stake), "an open stake");
  }
  return 0;
}
