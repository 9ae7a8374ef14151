// The window's behaviour without a toolkit: Form1Controller driven through its events, with a
// view that records every call and answers at once, and the caption rules that the toolkits
// measure with.

#include "io/platform/stop_signals.hpp"
#include "io/text/code_page.hpp"
#include "recording_view.hpp"
#include "row_names.hpp"
#include "run/front_end.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"
#include "window/caption_fit.hpp"
#include "window/form1_controller.hpp"
#include "window/form1_design.hpp"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace adif2trovak {
namespace {

using testing_support::fileNames;
using testing_support::kEndBox;
using testing_support::kFileNameBox;
using testing_support::PrintTo;
using testing_support::rec;
using testing_support::RecordingView;
using testing_support::TempAppFolder;
using Calls = std::vector<std::string>;

// Twelve contacts: ten filed under Q in both layouts, one under Q (LOG1) and S (LOG2), one
// under K (LOG1) and D (LOG2).
std::string twelveContacts() {
    std::string adif = "fixture log\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n";
    for (char last = 'A'; last < 'A' + 10; ++last) {
        adif += rec(std::string("QQ1A") + last) + "\r\n";
    }
    return adif + rec("SV8/QQ7ZZZ") + "\r\n" + rec("DL/K1ABC") + "\r\n";
}

// The events of a run of twelve contacts: the tenth record's count shown at once (the first
// repaint of a run always shows), the last count shown before the end box, the end box.
const Calls kTwelveContactsRun = {"caption  10", "repaint", "caption  12", "repaint", kEndBox};

class Form1Behaviour : public testing::Test {
protected:
    TempAppFolder app;
    RecordingView view;
    Form1Controller form{app.path(), view};
};

struct ClickCase {
    const char* name;
    Layout layout;
    const char* folder;
    Calls bucketFiles;
};

const ClickCase kClickCases[] = {
    {"Command1_files_by_single_call", Layout::Log1, "log1", {"K.txt", "Q.txt", "manifest.json"}},
    {"Command3_files_by_call_as_logged",
     Layout::Log2,
     "log2",
     {"D.txt", "Q.txt", "S.txt", "manifest.json"}},
};

class ExportClick : public Form1Behaviour, public testing::WithParamInterface<ClickCase> {};

TEST_P(ExportClick, ExportsTheTypedFileAndShowsTheRunInOrder) {
    app.write("adif.txt", twelveContacts());

    form.exportClick(GetParam().layout);

    EXPECT_EQ(view.events, kTwelveContactsRun);
    EXPECT_EQ(fileNames(app.path() / "www" / GetParam().folder), GetParam().bucketFiles);
    EXPECT_FALSE(form.exporting());
}

INSTANTIATE_TEST_SUITE_P(Form1Behaviour, ExportClick, testing::ValuesIn(kClickCases),
                         testing_support::rowName);

TEST_F(Form1Behaviour, AMissingFileIsOneBoxAndLeavesTheFolderAndCounterAlone) {
    for (const std::string typed : {"adif.txt", ""}) {
        view.events.clear();
        view.type(typed);
        form.exportClick(Layout::Log2);
        EXPECT_EQ(view.events, Calls{kFileNameBox}) << typed;
    }
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www"));
}

TEST_F(Form1Behaviour, TheRunsFailureNamesWhatTheCounterShowsFromTheDesignsZeroOn) {
    // A file where the output folder should be: the run fails before its first record, and the
    // box names the counter as the window shows it at start.
    app.write("www/log1", "a file where the folder should be");
    app.write("adif.txt", "<EOH>\r\n" + rec("QQ1AA") + "\r\n");
    form.exportClick(Layout::Log1);
    EXPECT_EQ(view.boxes, Calls{testing_support::importErrorBox("0")});

    // A call that names no bucket file ends the next run after twelve records.
    std::string adif = twelveContacts();
    adif += rec("/QQ1AA") + "\r\n";
    app.write("adif.txt", adif);
    view.boxes.clear();
    form.exportClick(Layout::Log2);
    EXPECT_EQ(view.boxes, Calls{testing_support::importErrorBox(" 12")});
}

#ifndef _WIN32
// A window of a session that a test ends: it types "adif.txt", shows nothing and answers every
// box at once.
class EndingSessionView : public Form1View {
public:
    std::string fileNameText() override { return "adif.txt"; }
    void showFileName(const std::filesystem::path&) override {}
    bool showsFileName(const std::filesystem::path&) override { return false; }
    void setCounterCaption(std::string_view) override {}
    void repaintCounter() override {}
    void showMessage(std::string_view, unsigned, std::optional<std::string_view>) override {}
};

// The session ends (SIGTERM) while the window exports: the export stops where its files are
// whole, and then the signal ends the program as it asked. In a child process, which it ends.
TEST(Form1StopSignal, EndsTheProgramOnceTheFilesAreWhole) {
    const TempAppFolder app;
    std::vector<std::string> calls;
    app.write("adif.txt", testing_support::logOf(30000, calls));
    // A window that is told to end at its first repaint, the tenth record.
    class EndingSession final : public EndingSessionView {
    public:
        void repaintCounter() override { std::raise(SIGTERM); }
    };

    const pid_t child = ::fork();
    if (child == 0) {
        EndingSession view;
        Form1Controller form(app.path(), view);
        const StopSignals stopSignals; // as the window's front end holds them
        form.exportClick(Layout::Log2, stopSignals.token());
        ::_exit(0); // not reached: the signal ends the program
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    long lines = 0;
    for (const std::string& name : fileNames(app.path() / "www" / "log2")) {
        lines += name == "manifest.json"
                     ? 0
                     : static_cast<long>(
                           testing_support::log2Calls(app.path() / "www" / "log2" / name).size());
    }
    EXPECT_LT(lines, 30000);
    EXPECT_EQ(testing_support::promiseBroken(app.path() / "www" / "log2", calls, lines), "");
}

// A box that waits for its OK holds no stop signal: the files are whole, and a logout or a
// service stop ends the program then and there rather than when someone clicks.
struct OpenBox {
    const char* name;
    int recordErrorEvery;   // every so many records are rejected ("Error - 49"); 0: none
    bool outputFolderAFile; // www/log2 is a file: the run ends in "QSONr: 0 - Error on import"
};

const OpenBox kOpenBoxes[] = {
    {"end_box", 0, false},
    {"import_error_box", 0, true},
    {"record_error_box", 7, false},
};

class Form1StopSignalAtABox : public testing::TestWithParam<OpenBox> {};

TEST_P(Form1StopSignalAtABox, EndsTheProgramWhileTheBoxIsOpen) {
    const OpenBox& box = GetParam();
    const TempAppFolder app;
    std::vector<std::string> calls;
    app.write("adif.txt", testing_support::logOf(3000, calls, box.recordErrorEvery));
    if (box.outputFolderAFile) {
        app.write("www/log2", "a file where the folder should be");
    }
    // A window whose first box is open when the session ends (SIGTERM to the process, as a
    // logout sends it); that box waits two seconds for the signal to take effect, and any
    // other is answered at once.
    class SessionEndsAtABox final : public EndingSessionView {
    public:
        void showMessage(std::string_view, unsigned, std::optional<std::string_view>) override {
            if (m_boxes++ == 0) {
                ::kill(::getpid(), SIGTERM);
                for (int waited = 0; waited < 200; ++waited) {
                    ::usleep(10 * 1000);
                }
            }
        }

    private:
        int m_boxes = 0;
    };

    const pid_t child = ::fork();
    if (child == 0) {
        SessionEndsAtABox view;
        Form1Controller form(app.path(), view);
        const StopSignals stopSignals; // as the window's front end holds them
        form.exportClick(Layout::Log2, stopSignals.token());
        ::_exit(0); // the box closed and the export ended: the signal was held or lost
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    if (!box.outputFolderAFile) {
        long lines = 0;
        for (const std::string& name : fileNames(app.path() / "www" / "log2")) {
            lines +=
                name == "manifest.json"
                    ? 0
                    : static_cast<long>(
                          testing_support::log2Calls(app.path() / "www" / "log2" / name).size());
        }
        EXPECT_EQ(lines, box.recordErrorEvery == 0 ? 3000 : box.recordErrorEvery - 1);
        EXPECT_EQ(testing_support::promiseBroken(app.path() / "www" / "log2", calls, lines), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Form1StopSignal, Form1StopSignalAtABox, testing::ValuesIn(kOpenBoxes),
                         testing_support::rowName);
#endif

TEST_F(Form1Behaviour, Command2ShowsTheInfoBoxAndNothingElse) {
    form.infoClick();

    const InfoBoxDesign info = infoBox();
    EXPECT_EQ(view.events, Calls{"box[48|Velkaris ADIF_2_TROvak] " + info.text});
    EXPECT_EQ(std::count(info.text.begin(), info.text.end(), '\n'), 4);
}

struct OpenCase {
    const char* name;
    const char* subfolder; // below the temporary folder: where the log lies
    const char* file;      // the log's name (UTF-8); empty: the folder itself is opened
    bool relative;         // given relative to the working directory
};

const OpenCase kOpenCases[] = {
    {"name_shown_as_it_is", "logs", "My Log.adi", false},
    // Names that cannot be typed into the box: outside Windows-1252, or holding a "\", which a
    // typed name takes for a separator.
    {"outside_windows_1252", "logs/\xd0\xb6\xd1\x83\xd1\x80", "\xe6\x97\xa5\xe5\xbf\x97.adi",
     false},
    {"backslash_in_the_name", "logs", "QQ9ADF\\2024.adi", false},
    {"relative_to_the_working_directory", "logs", "Log.adi", true},
    {"in_the_working_directory", "", "log.ADI", true},
    {"a_folder", "logs", "", false},
};

class OpenFile : public Form1Behaviour, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFile, MakesItsFolderTheAppFolderAndExportsItThere) {
    const OpenCase& c = GetParam();
#ifdef _WIN32
    if (std::string_view(c.file).find('\\') != std::string_view::npos) {
        GTEST_SKIP() << "a \\ separates folders on Windows";
    }
#endif
    // No separator at the end: Windows cannot look up a folder so written.
    const std::filesystem::path logFolder =
        *c.subfolder == '\0' ? app.path() : app.path() / utf8Path(c.subfolder);
    const std::string name = *c.file == '\0' ? "adif.txt" : c.file;
    app.write((*c.subfolder == '\0' ? "" : std::string(c.subfolder) + "/") + name,
              twelveContacts());
    const std::filesystem::path given =
        *c.file == '\0' ? utf8Path(c.subfolder) : utf8Path(c.subfolder) / utf8Path(name);

    if (c.relative) {
        const auto before = std::filesystem::current_path();
        std::filesystem::current_path(app.path());
        form.openFile(given);
        std::filesystem::current_path(before);
    } else {
        form.openFile(app.path() / given);
    }

    EXPECT_TRUE(std::filesystem::equivalent(form.appFolder(), logFolder));
    const bool folderOpened = *c.file == '\0';
    EXPECT_EQ(view.events, folderOpened ? Calls{} : Calls{"name " + name});
    EXPECT_EQ(view.text1, name);
    view.events.clear();
    form.exportClick(Layout::Log1);
    EXPECT_EQ(view.events, kTwelveContactsRun);
    EXPECT_EQ(fileNames(logFolder / "www" / "log1"), (Calls{"K.txt", "Q.txt", "manifest.json"}));
    EXPECT_EQ(std::filesystem::exists(app.path() / "www"), *c.subfolder == '\0');
}

INSTANTIATE_TEST_SUITE_P(Form1Behaviour, OpenFile, testing::ValuesIn(kOpenCases),
                         testing_support::rowName);

TEST_F(Form1Behaviour, TheOpenedFileIsReadUntilTheBoxIsEdited) {
    const std::string opened = "logs/\xd0\xb6\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.adi";
    app.write(opened, twelveContacts());
    app.write("logs/ADIF.TXT", "<EOH>\r\n" + rec("K1ABC") + "\r\n");
    form.openFile(app.path() / utf8Path(opened));
    const auto log2 = app.path() / "logs" / "www" / "log2";

    form.exportClick(Layout::Log2);
    EXPECT_EQ(fileNames(log2), (Calls{"D.txt", "Q.txt", "S.txt", "manifest.json"}));

    // A name typed into the box is looked up below the opened file's folder.
    view.type("ADIF.TXT");
    form.exportClick(Layout::Log2);
    EXPECT_EQ(fileNames(log2), (Calls{"K.txt", "manifest.json"}));

    // The opened file's name typed again cannot be typed: its letters arrive as '?'.
    view.type("?.ADI");
    view.events.clear();
    form.exportClick(Layout::Log2);
    EXPECT_EQ(view.events, Calls{kFileNameBox});
}

TEST_F(Form1Behaviour, ADropOfOneThingIsTakenOnlyWhileNoExportRuns) {
    EXPECT_FALSE(form.takesDropOf(0));
    EXPECT_TRUE(form.takesDropOf(1));
    EXPECT_FALSE(form.takesDropOf(2));

    // While the end box holds the click open, no drop is taken.
    app.write("adif.txt", twelveContacts());
    std::vector<bool> takenWhileShown;
    view.whileShown = [&] { takenWhileShown.push_back(form.takesDropOf(1)); };
    form.exportClick(Layout::Log1);
    EXPECT_EQ(takenWhileShown, std::vector<bool>{false});
    EXPECT_TRUE(form.takesDropOf(1));

    // Nor while a box of the INFO button is open: that holds no export.
    takenWhileShown.clear();
    form.infoClick();
    EXPECT_EQ(takenWhileShown, std::vector<bool>{true});
}

// Caption fitting: the widths a toolkit would measure, as a function of the stretch.
struct StretchCase {
    const char* name;
    double needed;
    double available;
    double widthAt100; // the caption's width per percent of stretch: widthAt100 * percent / 100
    std::optional<int> stretch;
    std::vector<int> measured; // the stretches measured, in order
};

const StretchCase kStretchCases[] = {
    {"fits_as_it_is", 100, 100, 100, std::nullopt, {}},
    {"nothing_to_show", 0, 0, 0, std::nullopt, {}},
    // 100 * 90 / 100 = 90: the first guess; the font's width is not exactly proportional.
    {"first_guess_fits", 100, 90, 100, 90, {90}},
    {"narrowed_past_the_guess", 100, 90, 102, 88, {90, 89, 88}},
    {"the_guess_stops_at_the_narrowest", 100, 50, 100, kNarrowestCaptionPercent, {}},
    {"none_fits_above_the_narrowest", 100, 72, 110, kNarrowestCaptionPercent, {72, 71}},
};

class CaptionStretch : public testing::TestWithParam<StretchCase> {};

TEST_P(CaptionStretch, IsTheWidestThatFitsDownToTheNarrowest) {
    const StretchCase& c = GetParam();
    std::vector<int> measured;
    const auto stretch = captionStretch(c.needed, c.available, [&](int percent) {
        measured.push_back(percent);
        return c.widthAt100 * percent / 100;
    });
    EXPECT_EQ(stretch, c.stretch);
    EXPECT_EQ(measured, c.measured);
}

INSTANTIATE_TEST_SUITE_P(CaptionFit, CaptionStretch, testing::ValuesIn(kStretchCases),
                         testing_support::rowName);

TEST(CaptionFit, FamiliesAreTheDesignedOneThenTheFallbacksInOrder) {
    const FontDesign& font = form1Design().control("Command1")->font;
    const std::vector<std::string_view> families = captionFontFamilies(font);
    ASSERT_EQ(families.size(), 1 + kCaptionFontFallbacks.size());
    EXPECT_EQ(families.front(), "MS Sans Serif");
    EXPECT_TRUE(std::equal(families.begin() + 1, families.end(), kCaptionFontFallbacks.begin()));
}

struct FaceCase {
    const char* name;
    std::vector<std::string_view> atHand;
    std::vector<std::string_view> fitting;
    std::optional<std::string_view> face;
    std::vector<std::string_view> tried; // the faces `fits` was asked of, in order
};

const FaceCase kFaceCases[] = {
    {"designed_face_fits", {"A", "B", "C"}, {"A", "B"}, "A", {"A"}},
    {"first_that_fits", {"A", "B", "C"}, {"C"}, "C", {"A", "B", "C"}},
    {"missing_faces_are_never_tried", {"B", "C"}, {"A", "C"}, "C", {"B", "C"}},
    {"none_fits_the_first_at_hand", {"B", "C"}, {}, "B", {"B", "C"}},
    {"none_at_hand", {}, {"A"}, std::nullopt, {}},
};

class CaptionFace : public testing::TestWithParam<FaceCase> {};

TEST_P(CaptionFace, IsTheFirstAtHandThatFitsElseTheFirstAtHand) {
    const FaceCase& c = GetParam();
    const auto among = [](const std::vector<std::string_view>& faces, std::string_view face) {
        return std::find(faces.begin(), faces.end(), face) != faces.end();
    };
    std::vector<std::string_view> tried;
    const std::vector<std::string_view> families{"A", "B", "C"};
    const auto face = captionFace(
        families, [&](std::string_view family) { return among(c.atHand, family); },
        [&](std::string_view family) {
            tried.push_back(family);
            return among(c.fitting, family);
        });
    EXPECT_EQ(face, c.face);
    EXPECT_EQ(tried, c.tried);
}

INSTANTIATE_TEST_SUITE_P(CaptionFit, CaptionFace, testing::ValuesIn(kFaceCases),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak
