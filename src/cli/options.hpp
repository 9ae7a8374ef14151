#pragma once

// The command line of adif2trovak-cli: its options, read from one table (options.def) that
// also gives the usage text, the manual page and the shell completions.

#include "cli/summary.hpp"
#include "run/conversion_run.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// The options, named as in options.def.
enum class OptionId {
#define ADIF2TROVAK_OPTION(id, name, letter, value, help, windowsHelp) id,
#include "cli/options.def"
#undef ADIF2TROVAK_OPTION
};

/// One option of the table.
struct OptionSpec {
    OptionId id;
    std::string_view name;        // the long name without "--"
    std::string_view letter;      // the short form's letter, or empty
    std::string_view value;       // "", "a|b|c", "[=NAME]" or the value's name ("FOLDER")
    std::string_view help;        // one paragraph
    std::string_view windowsHelp; // the paragraph on Windows, or empty when it is the same

    /// Whether a value must follow, on the next argument or behind '='.
    bool takesValue() const { return !value.empty() && value.front() != '['; }
    /// Whether a value may follow behind '=' only.
    bool takesOptionalValue() const { return !value.empty() && value.front() == '['; }
};

/// Every option, in the order the help shows them.
inline constexpr OptionSpec kOptions[] = {
#define ADIF2TROVAK_OPTION(id, name, letter, value, help, windowsHelp)                             \
    {OptionId::id, name, letter, value, help, windowsHelp},
#include "cli/options.def"
#undef ADIF2TROVAK_OPTION
};

/// The option that `arg` ("--layout", "-q"; without a value behind '=') names; nothing when
/// none does.
const OptionSpec* findOption(std::string_view arg);

/// What the command line asks for.
struct Options {
    std::vector<Layout> layouts = {Layout::Log1, Layout::Log2};
    std::optional<std::filesystem::path> folder; // --dir
    std::vector<std::filesystem::path> files;
    bool quiet = false;
    bool atomic = false;
    std::optional<std::string> pageName; // --page: the lookup page's file name in www
    bool pageTimes = false;
    std::string pageTitle;  // --page-title: whose log the page is (UTF-8), empty for the default
    std::string pageQslUrl; // --page-qsl-url: the page's link for QSL requests, empty for none
    SummaryFormat summary = SummaryFormat::Text;          // --summary
    bool watch = false;                                   // --watch: follow the log
    std::optional<std::chrono::milliseconds> settle;      // --settle SECONDS
    std::optional<std::chrono::milliseconds> maxWait;     // --max-wait SECONDS
    std::optional<std::string> then;                      // --then COMMAND (UTF-8)
    std::optional<std::chrono::milliseconds> thenTimeout; // --then-timeout SECONDS
};

/// What the command line asks for, or the line of a usage error.
struct Parsed {
    enum class Action { Convert, Help, Version, UsageError } action = Action::Convert;
    Options options;
    std::string usageError;
};

/// Reads the command line `args` (UTF-8, without the program name).
Parsed parseOptions(const std::vector<std::string>& args);

/// The systems whose help differs.
enum class HelpPlatform { Posix, Windows };

/// The text of --help on `platform`.
std::string usageText(HelpPlatform platform);

/// The text of --version: the program and its version, the licence and the copyright.
std::string versionText();

} // namespace adif2trovak
