/*
 * Parses the command line into an Options value and builds the --help and --version texts from the
 * one kOptions table. parseOptions walks the arguments left to right: plain words, and every
 * argument after "--", become FILEs. Each option is matched by findOption, its value is taken from
 * behind '=' or from the next argument, and apply stores it or returns the line of a usage error.
 * Once every argument is read, the rules that tie options together are checked. usageText lays out
 * the fixed paragraphs and each table entry with appendWrapped and appendItem, which find their
 * column from the last line of the growing string.
 */
#include "cli/options.hpp"

#include "adif2trovak_version.hpp"
#include "cli/escaping.hpp"
#include "cli/watch.hpp"
#include "io/text/code_page.hpp"
#include "output/lookup_page.hpp"

#include <algorithm>
#include <charconv>

namespace adif2trovak {

namespace {

// The help's lines end before kWidth; the help of an option starts at kOptionColumn.
constexpr std::size_t kWidth = 79;
// Terms up to 24 characters keep two spaces before this column; a longer term puts its help on the
// next line (see appendItem).
constexpr std::size_t kOptionColumn = 26;

// The ways to stop the program, for "{stop}" in a help text.
constexpr std::string_view kStop = "{stop}";
constexpr std::string_view kStopPosix = "SIGINT or SIGTERM";
constexpr std::string_view kStopWindows = "Ctrl+C, Ctrl+Break or closing the console window";

// A term and its text, as in a list of options.
struct HelpItem {
    std::string_view term;
    std::string_view text;
};

constexpr std::string_view kConverts =
    "Converts each ADIF log FILE into the fixed-width text files of the Trovak Internet Log, "
    "below the folder that holds FILE (the app folder of that log):";

constexpr HelpItem kFolders[] = {
    {"  www/log1", "one file per first character of the single call (QQ7ZZZ for SV8/QQ7ZZZ), as "
                   "the window's \"LOG1 as CALL\""},
    {"  www/log2", "the same, filed by the call as logged, as \"LOG2 as DXC\""},
};

constexpr std::string_view kExports =
    "Each export deletes the .txt files of its folder once FILE is known to be a log (a line "
    "follows its <EOH> header): a FILE without <EOH>, an empty one, or one that ends on its "
    "header's line leaves every old file as it was. FILE is an ordinary path, relative to the "
    "working directory or absolute. Several FILEs are converted one after the other, each into "
    "its own folder; two FILEs that would write into the same folder are refused.";

// What a FILE that is a stream does on each system.
constexpr std::string_view kStreamsPosix =
    "FILE '-' is standard input; it, a pipe, a FIFO, <(...) or /dev/stdin is read to its end "
    "into a temporary file (in $TMPDIR, else /tmp; removed at the end) and converted from "
    "there. Standard input, and a FILE below /dev or /proc, need --dir: nothing is written "
    "below those folders.";

constexpr std::string_view kStreamsWindows =
    "FILE '-' is standard input, read to its end into a temporary file (in the folder of TMP "
    "or TEMP; removed at the end) and converted from there; it needs --dir. A FILE may hold "
    "the wildcards * and ? in its names (*.adi, logs\\2024-??.adi), which the program expands "
    "itself, sorted by name; a pattern that matches no file exports nothing. A long path may "
    "be given as \\\\?\\C:\\...";

constexpr std::string_view kMessages =
    "Every message the window would show is printed on standard error, each line starting with "
    "\"adif2trovak-cli: \"; a record that the checks reject is named with its number and call, "
    "e.g. \"record 12 (QQ1AA): Error - 20\", and is still written. A failure names its cause: "
    "the file and the system's reason, or the record and call whose first character cannot "
    "name a bucket file, and says when the folder keeps its previous export (an atomic export "
    "that failed or was stopped publishes nothing). A summary line per export goes to "
    "standard output. Text behind the last <EOR> of a log is named with its size and place "
    "(\"'x.adi': 312 bytes from byte 1024 to the end hold no complete record (no <EOR>) and "
    "were not converted\"), even with --quiet, and in the summary; the exit status stays that "
    "of the exports. Text that begins no record (line ends, words, end markers such as "
    "<APP_LoTW_EOF>) is not named.";

constexpr HelpItem kStatuses[] = {
    {"  0", "every export read its whole file after a header"},
    {"  1", "a file cannot be opened or has no <EOH>, a run failed, the --dir folder cannot be "
            "used, or the summary cannot be written (standard output closed, its reader gone: "
            "told once on standard error; the exports still run)"},
    {"  2", "usage error (two FILEs, or both layouts, that would write into one folder too)"},
};

constexpr HelpItem kStopStatusPosix = {
    "  128+N", "signal N (SIGINT, SIGTERM, SIGHUP) stopped it; the folder being written holds "
               "the first records of its log, each line whole, or its previous export, as the "
               "message says"};

constexpr HelpItem kStopStatusWindows = {
    "  128+N", "Ctrl+C (N = 2), Ctrl+Break (21) or closing the console window (15) stopped it; "
               "the folder being written holds the first records of its log, each line whole, "
               "or its previous export, as the message says"};

// `text` wrapped into lines of at most kWidth columns, each indented to `indent`; the first
// line goes behind what `out` already holds on its last line.
void appendWrapped(std::string& out, std::string_view text, std::size_t indent) {
    // When `out` holds no '\n', rfind gives npos and npos + 1 wraps to 0, so the column is the
    // whole size; for "ab\ncd" it is 5 - 3 = 2.
    std::size_t column = out.size() - (out.rfind('\n') + 1);
    // Starts true, so the first word goes straight behind what `out` holds (the padding appendItem
    // made), with no space before it and no wrap check.
    bool lineEmpty = true;
    while (!text.empty()) {
        // With no space left, find gives npos and min makes the rest of the text the last word.
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // Drops the word and the space behind it; for the last word `end` equals the size, and min
        // keeps end + 1 from reaching past the view.
        text.remove_prefix(std::min(end + 1, text.size()));
        // A word breaks the line only when the line already holds one, so a word wider than kWidth
        // - indent stands alone on an overlong line instead of looping. Example: at column 70, a
        // 9-letter word needs 70 + 1 + 9 = 80 > 79 and starts a new line at `indent`.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    // Every call ends its text with a line end; empty text adds only the '\n'.
    out += '\n';
}

// `term` and its `text` wrapped from `column` on; the text begins on a line of its own when the
// term reaches into its column.
void appendItem(std::string& out, std::string_view term, std::string_view text,
                std::size_t column) {
    out += term;
    // Keeps at least two spaces between term and text, and keeps `column - term.size()` from going
    // below zero. With column 26, an 18-character term is padded by 8 spaces; a 25-character term
    // (25 + 2 > 26) ends its line, and the text starts on the next after 26 spaces.
    if (term.size() + 2 > column) {
        out += '\n';
        term = {};
    }
    out.append(column - term.size(), ' ');
    appendWrapped(out, text, column);
}

// The words of the value "log1|log2|both".
std::vector<std::string_view> choicesOf(std::string_view value) {
    std::vector<std::string_view> words;
    // `<=` yields a piece even after a final '|' and one empty word for an empty value. For
    // "log1|log2|both": '|' at 4 gives "log1", then '|' at 9 gives "log2", then npos gives end 14
    // and "both"; start 15 ends the loop.
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t end = std::min(value.find('|', start), value.size());
        words.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// "log1, log2 or both" for the value "log1|log2|both".
std::string choicesInWords(std::string_view value) {
    const std::vector<std::string_view> words = choicesOf(value);
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // No separator before the first word, " or " before the last, ", " between the others:
        // three words give "log1, log2 or both", two give "a or b", one gives the word alone.
        text.append(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ").append(words[i]);
    }
    return text;
}

// Takes the value of `option` into `options`; the line of a usage error when it is not one.
std::optional<std::string> apply(const OptionSpec& option, const std::optional<std::string>& value,
                                 Options& options) {
    const std::string name = "option '--" + std::string(option.name) + "'";
    // Only a table value holding '|' is a list of choices; a missing value, or one not in the
    // list, is refused here. The Layout and Summary cases below read `*value` without a test of
    // their own, so they rely on this check running for their table values.
    if (option.value.find('|') != std::string_view::npos &&
        (!value || std::ranges::count(choicesOf(option.value), *value) == 0)) {
        return name + " takes " + choicesInWords(option.value);
    }
    switch (option.id) {
    case OptionId::Layout:
        // Any accepted word other than log1 and log2 selects both layouts, Log1 first. A repeated
        // --layout replaces the earlier choice.
        options.layouts = *value == "log1"   ? std::vector<Layout>{Layout::Log1}
                          : *value == "log2" ? std::vector<Layout>{Layout::Log2}
                                             : std::vector<Layout>{Layout::Log1, Layout::Log2};
        break;
    case OptionId::Dir:
        // `value` is empty when --dir was the last argument; an empty text comes from "--dir=" or
        // an empty argument.
        if (!value || value->empty()) {
            return name + " takes a FOLDER";
        }
        options.folder = utf8Path(*value);
        break;
    case OptionId::Atomic:
        options.atomic = true;
        break;
    case OptionId::Quiet:
        options.quiet = true;
        break;
    case OptionId::Summary:
        // Any accepted word other than tsv and json means the text format.
        options.summary = *value == "tsv"    ? SummaryFormat::Tsv
                          : *value == "json" ? SummaryFormat::Json
                                             : SummaryFormat::Text;
        break;
    case OptionId::Page:
        // The value is optional and comes only behind '='; a bare --page uses the default name,
        // which passes the same name check.
        options.pageName = value.value_or(std::string(kDefaultLookupPageName));
        if (!isLookupPageName(*options.pageName)) {
            return name + " takes a file NAME in www, not a path";
        }
        break;
    case OptionId::PageTimes:
        options.pageTimes = true;
        break;
    case OptionId::PageTitle:
        options.pageTitle = value.value_or("");
        // The cast to unsigned char lets bytes of 128 and above (UTF-8) through; bytes 0 to 31,
        // tab and line ends among them, are refused, as is an empty title.
        if (options.pageTitle.empty() || std::ranges::any_of(options.pageTitle, [](char c) {
                return static_cast<unsigned char>(c) < 32;
            })) {
            return name + " takes a TEXT without control characters";
        }
        break;
    case OptionId::PageQslUrl:
        options.pageQslUrl = value.value_or("");
        if (!isLookupPageQslUrl(options.pageQslUrl)) {
            return name + " takes an http:// or https:// URL (with a host; no spaces, quotes or "
                          "angle brackets)";
        }
        break;
    case OptionId::Watch:
        options.watch = true;
        break;
    case OptionId::Settle:
    case OptionId::MaxWait: {
        // Both options share one parse; the reference picks the field to fill. An empty result
        // from settleTime is refused.
        auto& time = option.id == OptionId::Settle ? options.settle : options.maxWait;
        time = settleTime(value.value_or(""));
        if (!time) {
            return name + " takes SECONDS from 0 to 3600";
        }
        break;
    }
    case OptionId::Then:
        options.then = value.value_or("");
        // An empty command, or one holding a NUL byte, is refused.
        if (options.then->empty() || options.then->find('\0') != std::string::npos) {
            return name + " takes a COMMAND";
        }
        break;
    case OptionId::ThenTimeout: {
        const std::string text = value.value_or("");
        int seconds = 0;
        // The whole text must be one decimal number: "90s" stops `end` at the 's', " 5" and "+5"
        // fail to parse, and a value beyond int gives an error code. "0" parses but is below 1;
        // 86400 seconds is one day.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            seconds < 1 || seconds > 86400) {
            return name + " takes whole SECONDS from 1 to 86400";
        }
        options.thenTimeout = std::chrono::seconds(seconds);
        break;
    }
    // parseOptions returns for these before it calls apply.
    case OptionId::Help:
    case OptionId::Version:
        break;
    }
    return std::nullopt;
}

} // namespace

const OptionSpec* findOption(std::string_view arg) {
    for (const OptionSpec& option : kOptions) {
        // Needs an exact match after "--", with no abbreviation; any '=value' must already be cut
        // off. When `arg` is shorter than two characters the first test fails, and `&&` skips
        // substr(2). The first match in table order is returned.
        const bool isLong = arg.substr(0, 2) == "--" && arg.substr(2) == option.name;
        // The short form is exactly '-' and the letter, so bundled letters such as "-qa" match
        // nothing.
        const bool isShort = !option.letter.empty() && arg.size() == 2 && arg[0] == '-' &&
                             arg.substr(1) == option.letter;
        if (isLong || isShort) {
            return &option;
        }
    }
    return nullptr;
}

Parsed parseOptions(const std::vector<std::string>& args) {
    Parsed parsed;
    Options& options = parsed.options;
    // Returns a copy of `parsed` marked as a usage error; any options stored so far stay in it but
    // are not to be used.
    const auto usageError = [&](std::string why) {
        parsed.action = Parsed::Action::UsageError;
        parsed.usageError = std::move(why);
        return parsed;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" (standard input) is shorter than two characters and so becomes a FILE, like
        // any word that does not start with '-'.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(utf8Path(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> value;
        // Only long forms are split, at the first '=': "--dir=a=b" gives the value "a=b", and
        // "-d=x" stays whole and is an unknown option.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        const OptionSpec* option = findOption(arg);
        if (option == nullptr) {
            return usageError("unknown option '" + printable(arg) + "'");
        }
        // Here `arg` is the name without its '=value', so the message quotes the option as written
        // before the '='.
        if (value && !option->takesValue() && !option->takesOptionalValue()) {
            return usageError("option '" + arg + "' takes no value");
        }
        // A required value not given behind '=' takes the next argument whatever it is: in "--dir
        // --quiet" the folder is "--quiet". When no argument is left, `value` stays empty and
        // apply names the error. An optional value never takes the next argument.
        if (option->takesValue() && !value && i + 1 < args.size()) {
            value = args[++i];
        }
        // Help and Version end the parse at once: later arguments are not checked and no FILE is
        // needed.
        if (option->id == OptionId::Help) {
            parsed.action = Parsed::Action::Help;
            return parsed;
        }
        if (option->id == OptionId::Version) {
            parsed.action = Parsed::Action::Version;
            return parsed;
        }
        // Options are applied in the order given, so a later one overwrites an earlier one in the
        // same field.
        if (auto why = apply(*option, value, options)) {
            return usageError(std::move(*why));
        }
    }
    // Checked only after the loop, so an error in an option is reported before a missing FILE.
    if (options.files.empty()) {
        return usageError("no FILE given");
    }
    // An empty title or URL means the option was not given: apply stores a title only when it is
    // not empty.
    for (const auto& [given, name] : {std::pair{options.pageTimes, "--page-times"},
                                      std::pair{!options.pageTitle.empty(), "--page-title"},
                                      std::pair{!options.pageQslUrl.empty(), "--page-qsl-url"}}) {
        if (given && !options.pageName) {
            return usageError("option '" + std::string(name) + "' goes with '--page'");
        }
    }
    // --watch needs exactly one FILE: none is caught above, two or more here.
    if (options.watch && options.files.size() != 1) {
        return usageError("option '--watch' follows one FILE");
    }
    if (options.settle && !options.watch) {
        return usageError("option '--settle' goes with '--watch'");
    }
    if (options.maxWait && !options.watch) {
        return usageError("option '--max-wait' goes with '--watch'");
    }
    if (options.thenTimeout && !options.then) {
        return usageError("option '--then-timeout' goes with '--then'");
    }
    return parsed;
}

std::string usageText(HelpPlatform platform) {
    const bool windows = platform == HelpPlatform::Windows;
    std::string text = "Usage: adif2trovak-cli [OPTIONS] FILE...\n\n";
    appendWrapped(text, kConverts, 0);
    for (const HelpItem& folder : kFolders) {
        appendItem(text, folder.term, folder.text, 12);
    }
    appendWrapped(text, kExports, 0);
    appendWrapped(text, windows ? kStreamsWindows : kStreamsPosix, 0);
    text += "\nOptions:\n";
    for (const OptionSpec& option : kOptions) {
        // "  -q, --" and "      --" are both 8 characters long, so every long name starts in the
        // same column.
        std::string term =
            option.letter.empty() ? "      --" : "  -" + std::string(option.letter) + ", --";
        // A required value follows after a space ("--dir FOLDER", "--layout log1|log2|both"); an
        // optional one is joined ("--page[=NAME]"); an empty value adds nothing.
        term.append(option.name).append(option.takesValue() ? " " : "").append(option.value);
        std::string help(windows && !option.windowsHelp.empty() ? option.windowsHelp : option.help);
        // Only the first "{stop}" of a help text is replaced.
        if (const std::size_t at = help.find(kStop); at != std::string::npos) {
            help.replace(at, kStop.size(), windows ? kStopWindows : kStopPosix);
        }
        appendItem(text, term, help, kOptionColumn);
    }
    // The "--" entry is not in kOptions and is added after the table.
    appendItem(text, "  --", "end of the options: every later argument is a FILE", kOptionColumn);
    text += '\n';
    appendWrapped(text, kMessages, 0);
    text += "\nExit status:\n";
    for (const HelpItem& status : kStatuses) {
        // Exit statuses use column 5, so "  128+N" (7 characters) is longer than the column and
        // its text starts on the next line.
        appendItem(text, status.term, status.text, 5);
    }
    const HelpItem& stop = windows ? kStopStatusWindows : kStopStatusPosix;
    appendItem(text, stop.term, stop.text, 5);
    return text;
}

// The adjacent string literals and the version macros are joined at compile time into one constant
// text.
std::string versionText() {
    // As GNU programs write it: the program and its version, the copyright, the licence, and
    // that it comes without warranty.
    return "adif2trovak-cli " ADIF2TROVAK_VERSION "\n" ADIF2TROVAK_COPYRIGHT
           "\nLicense " ADIF2TROVAK_LICENSE_NAME
           ": <https://opensource.org/licenses/" ADIF2TROVAK_LICENSE_NAME
           ">.\nThis is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace adif2trovak
