// Old bucket files that the system will not let the export delete, made so in each way the
// system of the tests offers (undeletable_file.hpp): the export is refused before anything is
// written, names the file, and every old file stays as it was.

#include "log_export.hpp"
#include "row_names.hpp"
#include "undeletable_file.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using namespace testing_support;

using Calls = std::vector<std::string>;

class UndeletableOldFile : public testing::TestWithParam<UndeletableWay> {};

TEST_P(UndeletableOldFile, EndsTheRunBeforeAnythingIsWritten) {
    LogExport log(20);
    log.app.write("www/log2/Q.txt", kOldLog2Line);
    const auto old = log.log2() / "Q.txt";
    std::string whyNot;
    const MakeDeletable makeDeletable = GetParam().make(old, whyNot);
    if (!makeDeletable) {
        GTEST_SKIP() << whyNot << "; the fault-injection table covers a failing delete";
    }

    const ExportReport report = log.run();
    const Calls left = fileNames(log.log2());
    makeDeletable();

    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(report.recordsWritten, 0);
    EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox("0")});
    EXPECT_EQ(readFile(old), kOldLog2Line);
    EXPECT_EQ(left, Calls{"Q.txt"});
}

// One old bucket file that cannot be deleted among others that can: the export is refused,
// names that file and the system's reason, and every old file stays as it was, whichever of
// them it is (the files go in the order the folder lists them, so each one is once among the
// first and once among the last).
TEST_P(UndeletableOldFile, AmongDeletableOnesLeavesEveryOldFileAsItWas) {
    if (!GetParam().fileAlone) {
        GTEST_SKIP() << "this way makes every file of the folder undeletable";
    }
    const Calls names = {"D.txt", "K.txt", "Q.txt", "S.txt", "W.txt"};
    for (const auto& undeletable : names) {
        SCOPED_TRACE(undeletable);
        LogExport log(20);
        for (const auto& name : names) {
            log.app.write("www/log2/" + name, "old " + name + "\r\n");
        }
        const auto file = log.log2() / undeletable;
        std::string whyNot;
        const MakeDeletable makeDeletable = GetParam().make(file, whyNot);
        if (!makeDeletable) {
            GTEST_SKIP() << whyNot;
        }

        const ExportReport report = log.run();
        const Calls left = fileNames(log.log2());
        makeDeletable();

        EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
        EXPECT_EQ(report.failure.what, "cannot delete the old bucket file");
        EXPECT_EQ(report.failure.file, file);
        EXPECT_EQ(reasonText(report.failure.errorNumber), GetParam().reason);
        EXPECT_EQ(left, names);
        for (const auto& name : names) {
            EXPECT_EQ(readFile(log.log2() / name), "old " + name + "\r\n") << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UndeletableFile, UndeletableOldFile, testing::ValuesIn(kUndeletableWays),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak
