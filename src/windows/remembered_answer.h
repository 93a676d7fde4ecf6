// The operator's remembered answer to the trade-capital dialog: stake_dialog_result.json in the working
// folder, one JSON document that says whether the whole balance may be used without asking again. main
// hands the last two functions to the session, which asks and keeps the answer at its trade-capital step.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>

namespace velmora::windows {

inline const std::filesystem::path kRememberedAnswerFile = "stake_dialog_result.json";

// The JSON value held in the file; false when the file is missing, empty or not valid JSON. A file that
// exists but cannot be read is not remembered either, and one warning line naming it goes to `warnings`.
nlohmann::json read_file(std::ostream& warnings, const std::filesystem::path& file = kRememberedAnswerFile);

// Whether a value counts as remembered: true, a non-zero number, or a non-empty string, array or object.
bool is_remembered(const nlohmann::json& answer);

// Replaces the file's content with `data` as compact JSON (true becomes the four characters "true", with
// no line end), in one atomic step. Throws std::runtime_error naming the file when it cannot be written.
void write_file(const nlohmann::json& data, const std::filesystem::path& file = kRememberedAnswerFile);

// Whether the file holds a remembered answer (read_file, then is_remembered).
bool answer_remembered(std::ostream& warnings, const std::filesystem::path& file = kRememberedAnswerFile);

// Keeps the operator's yes: writes true. A file that cannot be written costs one warning line naming it on
// `warnings`; the answer stands for this session and the next one asks again.
void remember_answer(std::ostream& warnings, const std::filesystem::path& file = kRememberedAnswerFile);

}  // namespace velmora::windows
