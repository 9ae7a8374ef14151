#pragma once

// What Form1 does, without any toolkit: it runs the exports of its buttons, opens a log given by
// its path or dropped on it, shows the INFO box and keeps the window's state. A toolkit's window
// draws the controls and hands their events to a Form1Controller; the controller asks it for
// what only the screen knows through the small Form1View interface.

#include "io/platform/file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "run/exporter.hpp"
#include "run/front_end.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

/// What the window's behaviour asks of a toolkit's window. Texts are 8-bit: Windows-1252, or the
/// system's ANSI code page on Windows.
class Form1View {
public:
    virtual ~Form1View() = default;

    /// The text of the file-name box (Text1) exactly as it stands, as 8-bit text; a character
    /// that has no 8-bit code becomes '?'.
    virtual std::string fileNameText() = 0;
    /// Shows `name`, the name of a file opened by its path, in Text1 as the system spells it,
    /// whatever its characters (it may have no 8-bit spelling).
    virtual void showFileName(const std::filesystem::path& name) = 0;
    /// True while Text1 holds exactly what showFileName(name) put there.
    virtual bool showsFileName(const std::filesystem::path& name) = 0;
    /// Sets the caption of the counter label (Label2); it shows at the next repaint.
    virtual void setCounterCaption(std::string_view caption) = 0;
    /// Repaints the counter label at once, while the export still holds the thread.
    virtual void repaintCounter() = 0;
    /// Shows a modal message box with one OK button over the window and returns when it is
    /// closed. `style` holds the MessageBox flags; no title means the program's, "adif2trovak".
    virtual void showMessage(std::string_view text, unsigned style,
                             std::optional<std::string_view> title) = 0;
};

/// The behaviour of Form1, the program's one window. It holds the window-level state: the
/// exporter (NomeFile, CallDXC and the QSO record), the app folder, the file opened by its path,
/// the counter's caption and whether an export click runs. Everything runs on the window's one
/// thread; an export runs synchronously inside its click.
class Form1Controller final : private FrontEnd {
public:
    /// `appFolder` holds the ADIF file and receives www/log1 and www/log2. `view` and
    /// `fileSystem` must outlive the controller; the view is not called before the first event.
    Form1Controller(std::filesystem::path appFolder, Form1View& view,
                    FileSystem& fileSystem = realFileSystem());
    Form1Controller(const Form1Controller&) = delete;
    Form1Controller& operator=(const Form1Controller&) = delete;

    /// The folder that exports read from and write below.
    const std::filesystem::path& appFolder() const { return m_appFolder; }

    /// Opens the ADIF file at `file`, relative to the working directory or absolute, with any
    /// name the file system allows: its folder becomes the app folder and Text1 shows its name
    /// as it is. While Text1 shows that name, an export reads exactly that file (even where the
    /// name has characters that cannot be typed); once Text1 holds another text, the text is
    /// looked up below the app folder as typed. A folder becomes the app folder itself, and
    /// Text1 keeps its text.
    void openFile(const std::filesystem::path& file);

    /// The click of Command1 (Layout::Log1) or Command3 (Layout::Log2): the export, whose every
    /// outcome is shown through the view before it returns. The front end holds the stop
    /// signals (StopSignals) while the click runs and passes their token as `stop`: a signal
    /// caught stops the export where its files are whole, and then does what it asked, as the
    /// program's own disposition of it says. Each box is shown with the signals released
    /// (StopSignalsReleased), so that a signal does at once what it asked while a box waits.
    void exportClick(Layout layout, StopToken stop = {});

    /// The click of Command2: the INFO box.
    void infoClick();

    /// True when a drop of `items` things (files or anything else) would be opened: exactly one,
    /// and no export running (its message boxes hold the click open, and no file changes then).
    bool takesDropOf(std::size_t items) const { return items == 1 && !m_exporting; }

    /// True while an export click runs.
    bool exporting() const { return m_exporting; }

private:
    // The front end of the exports, served by the view.
    std::string fileNameText() override;
    std::string counterCaption() override;
    void setCounterCaption(std::string_view caption) override;
    void repaintCounter() override;
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override;

    Form1View& m_view;
    FileSystem& m_fileSystem;
    std::filesystem::path m_appFolder;
    std::optional<Exporter> m_exporter;                // holds NomeFile, CallDXC and the QSO record
    std::optional<std::filesystem::path> m_openedFile; // the file opened by path, absolute
    std::string m_counterCaption;                      // what Label2 shows
    bool m_exporting = false;                          // an export click runs
};

} // namespace adif2trovak
