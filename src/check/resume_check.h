// Whether a start in this working folder would take up the journal's last session, from which trade and at
// which stake, as the agent's own resume would read the journal and the page's balance.
#pragma once

#include <filesystem>
#include <optional>

#include "check/report.h"
#include "session/settings.h"

namespace velmora::check {

// page_balance and page_rate: as the page check read them, nothing when it could not.
Finding check_resume(const session::Settings& settings, const std::filesystem::path& working_folder,
                     std::optional<double> page_balance, std::optional<double> page_rate);

}  // namespace velmora::check
