/*
 * Builds the environment for the --then command from the reports of one export of the log, and
 * runs that command through the system's shell in the www folder. thenEnvironment supplies the
 * variables that runThenCommand hands to runShellCommand, together with the working folder and
 * timeout. Only an exit with status 0 counts as success; every other way the command ended is
 * turned into one message through `say`, and the function returns false.
 */
#include "cli/then_command.hpp"

#include "cli/summary.hpp"
#include "io/platform/file_system.hpp"
#include "io/platform/shell_command.hpp"
#include "io/platform/stop_signals.hpp"
#include "io/text/code_page.hpp"

namespace adif2trovak {

std::vector<std::pair<std::string, std::string>> thenEnvironment(const std::filesystem::path& www,
                                                                 const LayoutReports& exports) {
    std::vector<std::pair<std::string, std::string>> variables{
        {"ADIF2TROVAK_WWW", pathUtf8(absolutePath(www))}};
    for (const Layout layout : {Layout::Log1, Layout::Log2}) {
        const std::string prefix =
            layout == Layout::Log1 ? "ADIF2TROVAK_LOG1_" : "ADIF2TROVAK_LOG2_";
        // "none" remains for a layout that has no report in `exports`; if a layout has more than
        // one report, the last one wins.
        std::string status = "none";
        std::int64_t records = 0;
        for (const auto& [exported, report] : exports) {
            if (exported == layout) {
                status = statusWord(report);
                // A layout whose folder kept its previous export reports 0 records, because none
                // of the files in that folder came from this export.
                records = report.previousExportKept ? 0 : report.recordsWritten;
            }
        }
        variables.emplace_back(prefix + "STATUS", status);
        variables.emplace_back(prefix + "RECORDS", std::to_string(records));
    }
    return variables;
}

bool runThenCommand(const std::string& command, std::chrono::milliseconds timeout,
                    const std::filesystem::path& www, const LayoutReports& exports,
                    const std::atomic<int>* stopRequest,
                    const std::function<void(std::string_view)>& say) {
    ShellCommand shell;
    shell.command = command;
    shell.workingFolder = www;
    shell.environment = thenEnvironment(www, exports);
    shell.timeout = timeout;
    const ShellCommandResult result = runShellCommand(shell, stopRequest);
    using Ended = ShellCommandResult::Ended;
    const std::string what = "the command of --then";
    switch (result.ended) {
    case Ended::Exited:
        if (result.code == 0) {
            return true;
        }
        say(what + " failed: it exited with status " + std::to_string(result.code));
        return false;
    case Ended::Signalled:
        say(what + " failed: it was ended by " + signalName(result.code));
        return false;
    case Ended::NotStarted:
        say(what + " could not be started: " + reasonText(result.code));
        return false;
    case Ended::TimedOut:
        // The timeout is shown in whole seconds, truncated: 2500 ms shows as "2 s".
        say(what + " ran longer than --then-timeout (" + std::to_string(timeout.count() / 1000) +
            " s) and was stopped");
        return false;
    case Ended::Stopped:
        say(what + " was stopped by " + signalName(result.code) + ", passed on to it");
        return false;
    }
    // This is reached only if `result.ended` holds a value outside the cases of the switch.
    return false;
}

} // namespace adif2trovak
