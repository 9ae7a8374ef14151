#pragma once

// --then COMMAND: a command of the user's own, run once the exports of a FILE are published
// (and after each export of the watch), to carry the log to where its visitors find it: an
// upload by rsync, lftp or winscp.com.

#include "run/conversion_run.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adif2trovak {

/// The variables that the command finds in its environment: ADIF2TROVAK_WWW, the www folder
/// (absolute, UTF-8); and for LOG1 and LOG2 ADIF2TROVAK_LOGn_STATUS (as --summary names it:
/// completed, no-header, failed, interrupted, not-opened; "none" for a layout not exported)
/// and ADIF2TROVAK_LOGn_RECORDS (the records its folder holds from this export; 0 when none).
/// Nothing of the log's text is among them but these numbers and words.
std::vector<std::pair<std::string, std::string>> thenEnvironment(const std::filesystem::path& www,
                                                                 const LayoutReports& exports);

/// Runs `command` through the system's shell in `www` (see runShellCommand) with
/// thenEnvironment, stopped after `timeout`. True when it exited with status 0; otherwise what
/// went wrong is said through `say` (the command that failed, its status, signal, timeout or
/// why it could not start) and it returns false. A stop signal in `stopRequest` is passed on to
/// the command; the caller then stops as the signal asks.
bool runThenCommand(const std::string& command, std::chrono::milliseconds timeout,
                    const std::filesystem::path& www, const LayoutReports& exports,
                    const std::atomic<int>* stopRequest,
                    const std::function<void(std::string_view)>& say);

} // namespace adif2trovak
