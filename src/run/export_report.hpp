#pragma once

// What an export tells its front end when it has ended: how it ended, why it failed, and what
// it wrote.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace adif2trovak {

/// How an export ended.
enum class ExportOutcome {
    FileNameError, // "ADIF FILE NAME ERROR": the file cannot be opened; nothing touched
    Completed,     // end of the input after a header
    NoHeader,      // end of the input, but no "<EOH>" in the whole file
    MinimalImport, // "CHECK MINIMAL IMPORT QSOs!": "<EOH>" on the last line
    ImportError,   // "QSONr: ... - Error on import": a read or write failed
    Interrupted,   // a stop signal ended the run at a point where its files were whole
};

/// What kind of failure ended an export, for front ends that tell failures apart; the
/// FailureCause's text says it in words.
enum class FailureKind {
    None,               // the export did not fail
    InputNotOpened,     // the ADIF file cannot be opened
    InputNotRead,       // the ADIF file is refused or its copy cannot be made: a NUL in its
                        // name, it lies in the output folder, standard input cannot be copied
    NoHeader,           // no "<EOH>" in the whole file
    NothingAfterHeader, // "<EOH>" on the last line of the file
    FileOperation,      // a read, seek, write, lock, creation, deletion or sync of a file failed
    BadBucketCharacter, // a record's bucket character cannot name a file
    Interrupted,        // a stop signal ended the run
};

/// Why an export failed, for front ends that name the cause. Kind None and empty `what` when
/// it did not.
struct FailureCause {
    FailureKind kind = FailureKind::None;
    std::string what{};            // what failed, e.g. "cannot open the bucket file"
    std::filesystem::path file{};  // the file that failed; empty when the failure names none
    int errorNumber = 0;           // the system's reason, as FileError has it; 0 when none is known
    std::int64_t recordNumber = 0; // BadBucketCharacter: the record's number
    std::string call{};            // and its CALL (8-bit text)
    char bucket = 0;               // and that character
};

/// How many records of a run each record error code rejected ("Error - 1", "Error - 20",
/// "Error - 49").
class RecordErrorTally {
public:
    /// The record error codes, lowest first.
    static constexpr std::array<int, 3> kCodes = {1, 20, 49};

    /// One record more, or one less, rejected with `code`, one of kCodes (std::invalid_argument
    /// for another).
    void add(int code) { ++countOf(code); }
    void remove(int code) { --countOf(code); }
    void clear() { m_counts = {}; }
    /// The records rejected with `code`; 0 for a code that is none of kCodes.
    std::int64_t operator[](int code) const;

    /// A code that rejected records, and how many.
    struct Count {
        int code;
        std::int64_t records;
    };
    /// The codes that rejected a record, lowest first, with their counts; empty when none did.
    std::vector<Count> counted() const;

    bool operator==(const RecordErrorTally&) const = default;

private:
    // The place of `code` in kCodes; kCodes.size() for another.
    static std::size_t position(int code);
    std::int64_t& countOf(int code);

    std::array<std::int64_t, kCodes.size()> m_counts{};
};

/// What one export did, for front ends that summarise it.
struct ExportReport {
    ExportOutcome outcome = ExportOutcome::FileNameError;
    std::int64_t recordsWritten = 0;
    int bucketFiles = 0;
    RecordErrorTally recordErrors;      // of the records written
    std::filesystem::path outputFolder; // www/log1 or www/log2 under the app folder
    // Why it did not complete (every outcome but Completed): what failed or was missing, and
    // the file it names.
    FailureCause failure;
    int stopSignal = 0;  // Interrupted: the signal that stopped the run
    bool atomic = false; // an atomic export: published whole, or not at all
    // The output folder holds its previous export as it was: the run ended before it prepared
    // the folder (no header, nothing behind the header's line, a stop or a failure before
    // that), or an atomic export was not published.
    bool previousExportKept = false;
    // Text at the end of the input that no "<EOR>" ended, so no line was written for it: its
    // input offset (its first '<') and its length in bytes; 0 bytes when there is none.
    std::uint64_t unfinishedFrom = 0;
    std::uint64_t unfinishedBytes = 0;
};

} // namespace adif2trovak
