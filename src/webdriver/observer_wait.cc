#include "webdriver/observer_wait.h"

namespace velmora::webdriver {

std::string observer_wait_script(std::string_view probe) {
  std::string script = R"JS(
const done = arguments[arguments.length - 1];
const sliceMs = arguments[arguments.length - 2];
const args = Array.prototype.slice.call(arguments, 0, arguments.length - 2);
const probe = )JS";
  script += probe;
  script += R"JS(;
const ask = () => { const answer = probe(args); return answer === undefined ? null : answer; };
const present = ask();
if (present !== null) { done(present); return; }
let finished = false, timer = null;
const observer = new MutationObserver(() => { const found = ask(); if (found !== null) finish(found); });
function finish(result) {
  if (finished) return;
  finished = true;
  observer.disconnect();
  clearTimeout(timer);
  done(result);
}
observer.observe(document, {childList: true, subtree: true, attributes: true, characterData: true});
timer = setTimeout(() => finish(ask()), sliceMs);
)JS";
  return script;
}

}  // namespace velmora::webdriver
