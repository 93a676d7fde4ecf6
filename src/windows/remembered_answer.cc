#include "windows/remembered_answer.h"

#include <exception>
#include <ostream>
#include <system_error>

#include "platform/atomic_file.h"
#include "text/agent_name.h"

namespace velmora::windows {

nlohmann::json read_file(std::ostream& warnings, const std::filesystem::path& file) {
  std::error_code ec;
  const bool present = std::filesystem::exists(file, ec);
  if (!present && !ec) {
    return false;
  }
  std::string text;
  try {
    text = platform::read_file(file);
  } catch (const std::exception& e) {
    warnings << text::kAgentName
             << ": warning: the remembered answer cannot be read, so the trade-capital dialog asks again: "
             << e.what() << '\n';
    return false;
  }
  nlohmann::json answer = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) {
    return false;
  }
  return answer;
}

bool is_remembered(const nlohmann::json& answer) {
  switch (answer.type()) {
    case nlohmann::json::value_t::boolean:
      return answer.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return answer.get<double>() != 0.0;
    case nlohmann::json::value_t::string:
      return !answer.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      return !answer.empty();
    default:
      return false;
  }
}

void write_file(const nlohmann::json& data, const std::filesystem::path& file) {
  platform::replace_file(file, data.dump());
}

bool answer_remembered(std::ostream& warnings, const std::filesystem::path& file) {
  return is_remembered(read_file(warnings, file));
}

void remember_answer(std::ostream& warnings, const std::filesystem::path& file) {
  try {
    write_file(true, file);
  } catch (const std::exception& e) {
    warnings << text::kAgentName << ": warning: the answer could not be remembered: " << e.what() << '\n';
  }
}

}  // namespace velmora::windows
