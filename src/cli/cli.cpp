#include "cli/cli.hpp"

#include "cli/cli_front_end.hpp"
#include "cli/destinations.hpp"
#include "cli/escaping.hpp"
#include "cli/options.hpp"
#include "cli/spooled_input.hpp"
#include "cli/summary.hpp"
#include "cli/then_command.hpp"
#include "cli/watch.hpp"
#include "io/platform/stop_signals.hpp"
#include "io/text/code_page.hpp"
#include "output/lookup_page.hpp"
#include "run/exporter.hpp"

#include <system_error>

namespace adif2trovak {

namespace {

// The platform's own help.
#ifdef _WIN32
constexpr HelpPlatform kHelpPlatform = HelpPlatform::Windows;
#else
constexpr HelpPlatform kHelpPlatform = HelpPlatform::Posix;
#endif

CliExit usageError(std::ostream& err, std::string_view why) {
    writeMessage(err, why);
    err << "Try 'adif2trovak-cli --help' for more information.\n" << std::flush;
    return CliExit::Usage;
}

// The lookup page of an app folder's www folder.
std::filesystem::path pageFileOf(const std::filesystem::path& appFolder, const Options& options) {
    return outputFolder(appFolder, Layout::Log1).parent_path() / utf8Path(*options.pageName);
}

// Why the lookup page was not written, in words.
std::string pageProblemText(const LookupPageProblem& problem) {
    std::string text = problem.kind == LookupPageProblem::Kind::Foreign
                           ? quoted(problem.error.file) + " is not a lookup page of adif2trovak"
                           : "cannot write the lookup page " + quoted(problem.error.file);
    if (problem.error.errorNumber != 0) {
        text.append(": ").append(reasonText(problem.error.errorNumber));
    }
    return text;
}

// The usage error of a FILE that cannot be exported as asked; nothing when each can.
std::optional<std::string> unusableFile(const Options& options) {
    for (const std::filesystem::path& file : options.files) {
        auto why = needsDir(file, options);
        if (!why && options.watch && isStream(file)) {
            why = "option '--watch' follows a log on disk, not " + quoted(file);
        }
        if (why) {
            return why;
        }
    }
    return std::nullopt;
}

// Why the --dir folder cannot be used; nothing when it can. A folder that is missing is made
// by the first export that finds a log.
std::optional<std::string> unusableDir(const Options& options) {
    if (!options.folder) {
        return std::nullopt;
    }
    std::error_code error;
    const auto status = std::filesystem::status(*options.folder, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (!error && status.type() != std::filesystem::file_type::directory) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) {
        return std::nullopt;
    }
    return "cannot use the folder " + quoted(*options.folder) + " (--dir): " + error.message();
}

// What the exports of one command line share.
struct CliContext {
    FileSystem& fileSystem;
    const Options& options;
    const std::vector<std::filesystem::path>& appFolders;
    CliFrontEnd& frontEnd;
    SummaryWriter& summary;
    const StopSignals& stopSignals;
};

// Runs the command of --then (when given) in www below `appFolder` after the exports `exports`:
// false when it did not succeed (said on standard error).
bool runThen(const CliContext& context, const std::filesystem::path& appFolder,
             const LayoutReports& exports) {
    if (!context.options.then || exports.empty()) {
        return true;
    }
    return runThenCommand(*context.options.then,
                          context.options.thenTimeout.value_or(std::chrono::seconds(300)),
                          appFolder / "www", exports, &context.stopSignals.flag(),
                          [&](std::string_view text) { context.frontEnd.say(text); });
}

// www is often a web site's own folder: a file there of the page's name that this program did
// not write stops the command before any export has touched the site. False when one does.
bool pagesFree(const CliContext& context) {
    for (std::size_t i = 0; context.options.pageName && i < context.appFolders.size(); ++i) {
        if (const auto problem = checkLookupPageFile(
                context.fileSystem, pageFileOf(context.appFolders[i], context.options))) {
            context.frontEnd.say(pageProblemText(*problem) +
                                 "; it is left as it is and nothing was exported (choose another "
                                 "name with --page=NAME)");
            return false;
        }
    }
    return true;
}

// Exports FILE `i`, read from `source` (its temporary copy when it is a stream, whose reading
// failed for `unreadable`), in each layout asked, from one reading of it, with a summary line for
// each. The layouts published whole are added to `published`. False when an export did not
// complete.
bool exportFile(const CliContext& context, std::size_t i, const std::filesystem::path& source,
                const std::optional<FailureCause>& unreadable, Publishing publishing,
                std::vector<Layout>& published, LayoutReports& exports) {
    const std::filesystem::path& file = context.options.files[i];
    const std::filesystem::path& appFolder = context.appFolders[i];
    // A FILE that cannot be opened is told once, and each layout asked has its summary line.
    bool notOpenedTold = false;
    bool completed = true;
    const auto ended = [&](Layout layout, ExportReport report) {
        report.outputFolder = outputFolder(appFolder, layout);
        if (source != file && report.failure.file == source) {
            report.failure.file = file;
        }
        if (report.unfinishedBytes != 0 && layout == context.options.layouts.front()) {
            context.frontEnd.say(unfinishedText(file, report));
        }
        if (report.outcome != ExportOutcome::Completed && !notOpenedTold) {
            context.frontEnd.say(endedText(report));
        }
        if (report.outcome == ExportOutcome::FileNameError) {
            notOpenedTold = true;
        }
        if (report.outcome != ExportOutcome::Completed) {
            completed = false;
        } else {
            published.push_back(layout);
        }
        context.summary.writeExport(layout, file, report);
        exports.emplace_back(layout, report);
    };
    if (context.stopSignals.caught() != 0) {
        return completed;
    }
    if (unreadable) {
        ExportReport notOpened;
        notOpened.failure = *unreadable;
        for (const Layout layout : context.options.layouts) {
            ended(layout, notOpened);
        }
        return completed;
    }
    Exporter exporter(appFolder, context.frontEnd, context.fileSystem);
    exporter.exportFile(
        source, context.options.layouts, publishing, context.stopSignals.token(),
        {[&](Layout layout) { context.frontEnd.setOutputFolder(outputFolder(appFolder, layout)); },
         ended});
    return completed;
}

// Writes the lookup page of FILE `i`'s app folder, offering the logs that www holds now, once
// an export has made the folder. False when it could not be written.
bool writePage(const CliContext& context, std::size_t i) {
    const std::filesystem::path& appFolder = context.appFolders[i];
    const auto page =
        context.options.pageName ? pageFileOf(appFolder, context.options) : std::filesystem::path();
    std::error_code error;
    if (page.empty() || !std::filesystem::is_directory(page.parent_path(), error)) {
        return true;
    }
    // Not through a link that another user may have made: it could lead anywhere.
    if (const auto link = context.fileSystem.foreignLinkOnTheWay(page.parent_path())) {
        context.frontEnd.say("the lookup page is not written: refusing to follow a link of user " +
                             link->owner + " on the way to it " + quoted(link->link));
        return false;
    }
    LookupPageOptions pageOptions;
    pageOptions.showTimes = context.options.pageTimes;
    pageOptions.log1 = std::filesystem::is_directory(outputFolder(appFolder, Layout::Log1), error);
    pageOptions.log2 = std::filesystem::is_directory(outputFolder(appFolder, Layout::Log2), error);
    pageOptions.title = context.options.pageTitle;
    pageOptions.qslUrl = context.options.pageQslUrl;
    if (const auto problem = writeLookupPage(context.fileSystem, page, pageOptions)) {
        context.frontEnd.say(pageProblemText(*problem));
        return false;
    }
    if (context.summary.format() == SummaryFormat::Text) {
        context.summary.writeLine("PAGE: lookup page written to " + printable(pathUtf8(page)));
    }
    return true;
}

// Exports each FILE in turn, in each layout asked, and writes its lookup page; the layouts
// published whole are added to `published`. Returns Ok or Failed, or the stop (128 + the
// signal) that came while a stream was read, when nothing more is done.
CliExit exportAll(const CliContext& context, std::istream* in, Publishing publishing,
                  std::vector<Layout>& published, std::size_t& reported) {
    const Options& options = context.options;
    CliExit status = CliExit::Ok;
    // A --dir folder that is missing is made by the first export that finds a log: told once.
    std::error_code error;
    bool dirMissing = options.folder && !std::filesystem::exists(*options.folder, error);
    for (std::size_t i = 0; i < options.files.size() && context.stopSignals.caught() == 0; ++i) {
        // A stream is read once, to its end, and both layouts are converted from its copy.
        SpooledInput spooled(context.fileSystem);
        std::optional<FailureCause> unreadable;
        if (isStream(options.files[i])) {
            unreadable = spooled.spool(options.files[i], in, context.stopSignals);
            if (const int signal = context.stopSignals.caught(); signal != 0 && !unreadable) {
                context.frontEnd.say(
                    inputName(options.files[i]) + ": the reading was interrupted by " +
                    signalName(signal) + "; it was not exported" +
                    (i + 1 < options.files.size() ? ", nor the files after it" : ""));
                return stoppedBy(signal);
            }
        }
        const auto source = spooled.path().empty() ? options.files[i] : spooled.path();
        LayoutReports exports;
        if (!exportFile(context, i, source, unreadable, publishing, published, exports)) {
            status = CliExit::Failed;
        }
        reported += exports.size();
        if (dirMissing && std::filesystem::is_directory(*options.folder, error)) {
            dirMissing = false;
            context.frontEnd.inform("made the folder " + quoted(*options.folder) + " (--dir)");
        }
        if (!writePage(context, i)) {
            status = CliExit::Failed;
        }
        // The command carries what was published, page and all; never begun after a stop.
        if (context.stopSignals.caught() == 0 &&
            !runThen(context, context.appFolders[i], exports)) {
            status = CliExit::Failed;
        }
    }
    return status;
}

} // namespace

CliExit runCli(FileSystem& fileSystem, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err, bool errIsTerminal, std::istream* in) {
    // Until the last summary is out, a stop signal ends the exports at a point where their
    // files are whole, and the exit status tells it as a shell does (128 + the signal).
    const StopSignals stopSignals;
    const Parsed parsed = parseOptions(args);
    switch (parsed.action) {
    case Parsed::Action::Help:
        out << usageText(kHelpPlatform) << std::flush;
        return out ? CliExit::Ok : CliExit::Failed;
    case Parsed::Action::Version:
        out << versionText() << std::flush;
        return out ? CliExit::Ok : CliExit::Failed;
    case Parsed::Action::UsageError:
        return usageError(err, parsed.usageError);
    case Parsed::Action::Convert:
        break;
    }
    const Options& options = parsed.options;
    if (const auto why = unusableFile(options)) {
        return usageError(err, *why);
    }
    CliFrontEnd frontEnd(err, options.quiet, errIsTerminal);
    if (const auto why = unusableDir(options)) {
        frontEnd.say(*why);
        return CliExit::Failed;
    }
    const Destinations destinations = planDestinations(options);
    if (destinations.usageError) {
        return usageError(err, *destinations.usageError);
    }
    const auto& appFolders = destinations.appFolders;
    SummaryWriter summary(out, options.summary, [&](std::string_view text) { frontEnd.say(text); });
    const CliContext context{fileSystem, options, appFolders, frontEnd, summary, stopSignals};
    if (!pagesFree(context)) {
        return CliExit::Failed;
    }

    // --watch: the log's folder is watched from before the first export, so that a change made
    // while it runs is followed too.
    const LogWatch::Reports watchReports{
        [&](std::string_view text) { frontEnd.say(text); },
        [&](const ExportReport& report) { frontEnd.say(endedText(report)); },
        [&](Layout layout) { frontEnd.setOutputFolder(outputFolder(appFolders[0], layout)); },
        [&](const LayoutReports& exports) { runThen(context, appFolders[0], exports); }};
    std::unique_ptr<LogWatch> watch;
    if (options.watch &&
        !(watch = LogWatch::start({options.files[0], appFolders[0], options.layouts,
                                   options.settle.value_or(std::chrono::seconds(2)),
                                   options.maxWait.value_or(std::chrono::seconds(30))},
                                  fileSystem, stopSignals, watchReports))) {
        return CliExit::Failed;
    }
    const Publishing publishing =
        options.atomic || watch ? Publishing::Atomic : Publishing::InPlace;
    std::vector<Layout> firstPublished; // by the watch's first export
    std::size_t reported = 0;           // exports that ran, each with its summary line
    const CliExit status = exportAll(context, in, publishing, firstPublished, reported);
    if (static_cast<int>(status) > static_cast<int>(CliExit::Interrupted)) {
        return status;
    }
    // A stop signal that came once the first export was whole ends the watch as one between
    // exports does; one before that, as an export left undone.
    if (watch && (stopSignals.caught() == 0 || status == CliExit::Ok)) {
        return watch->follow(frontEnd, summary, watchReports, firstPublished);
    }
    if (const int signal = stopSignals.caught(); signal != 0) {
        if (reported < options.files.size() * options.layouts.size()) {
            frontEnd.say("stopped by " + signalName(signal) +
                         "; the exports after it were not run");
        }
        return stoppedBy(signal);
    }
    return summary.written() ? status : CliExit::Failed;
}

} // namespace adif2trovak
