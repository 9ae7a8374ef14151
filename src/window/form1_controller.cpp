#include "window/form1_controller.hpp"

#include "io/platform/stop_signals.hpp"
#include "window/form1_design.hpp"
#include "window/opened_path.hpp"

namespace adif2trovak {

Form1Controller::Form1Controller(std::filesystem::path appFolder, Form1View& view,
                                 FileSystem& fileSystem)
    : m_view(view), m_fileSystem(fileSystem), m_appFolder(std::move(appFolder)),
      m_counterCaption(form1Design().control("Label2")->caption) {
    m_exporter.emplace(m_appFolder, static_cast<FrontEnd&>(*this), m_fileSystem);
}

void Form1Controller::openFile(const std::filesystem::path& file) {
    OpenedPath opened = openedPath(file);
    m_appFolder = std::move(opened.appFolder);
    m_openedFile = std::move(opened.file);
    if (m_openedFile) {
        m_view.showFileName(m_openedFile->filename());
    }
    // The exports go to the new folder from now on.
    m_exporter.emplace(m_appFolder, static_cast<FrontEnd&>(*this), m_fileSystem);
}

void Form1Controller::exportClick(Layout layout, StopToken stop) {
    // Cleared however the export ends, so that a drop is taken again afterwards.
    struct Running {
        bool& flag;
        explicit Running(bool& running) : flag(running) { flag = true; }
        ~Running() { flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(m_exporting);
    // The file opened by path is read as it is, even where its name cannot be typed, as long
    // as the box shows its name; any other text is a typed name.
    const ExportReport report =
        m_openedFile && m_view.showsFileName(m_openedFile->filename())
            ? m_exporter->exportFile(*m_openedFile, layout, Publishing::InPlace, stop)
            : m_exporter->exportCommand(layout, stop);
    if (report.outcome == ExportOutcome::Interrupted) {
        // A stop signal (the session ends, the system shuts down, Ctrl-C in the terminal that
        // started the window) waited while the files were written; they are whole now, and
        // the signal does what it asked, as the program's own disposition of it says.
        const StopSignalsReleased released;
    }
}

void Form1Controller::infoClick() {
    const InfoBoxDesign box = infoBox();
    m_view.showMessage(box.text, box.style, box.title);
}

std::string Form1Controller::fileNameText() {
    return m_view.fileNameText();
}

std::string Form1Controller::counterCaption() {
    return m_counterCaption;
}

void Form1Controller::setCounterCaption(std::string_view caption) {
    m_counterCaption = caption;
    m_view.setCounterCaption(caption);
}

void Form1Controller::repaintCounter() {
    m_view.repaintCounter();
}

void Form1Controller::showMessage(std::string_view text, unsigned style,
                                  std::optional<std::string_view> title) {
    // An export shows a box only with its files whole: it writes out its lines before a record
    // error, and closes its files and lets the folder go before its closing boxes. A stop signal
    // while the box waits for its OK (or one that waited for this moment) does at once what it
    // asked, rather than when someone clicks.
    const StopSignalsReleased released;
    m_view.showMessage(text, style, title);
}

} // namespace adif2trovak
