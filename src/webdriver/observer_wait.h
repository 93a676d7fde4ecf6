// The one way the agent waits for something on the page: an asynchronous script that asks a probe at
// once and again after every mutation of the document, so a wait costs one request per slice.
#pragma once

#include <string>
#include <string_view>

namespace velmora::webdriver {

// An asynchronous script for Session::wait_for_script from probe, the source of a JavaScript function
// that takes the script's own arguments (an array) and answers anything but null (or undefined) once
// its wait is over. The script answers the probe's first such answer, at once or after the mutation that
// brings it, and null when the slice (the argument after the caller's) ends first. The probe is asked
// again at the end of the slice, so a change the observer does not see (a timer's text) still counts.
std::string observer_wait_script(std::string_view probe);

}  // namespace velmora::webdriver
