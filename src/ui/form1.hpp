#pragma once

// Form1, the program's one window, on Qt: the file-name box, the two export buttons, the INFO
// button and the counter label. It draws them and hands their events to the window's behaviour.

#include "ui/message_boxes.hpp"
#include "window/form1_controller.hpp"

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <optional>

class QLineEdit;
class QMimeData;
class QPushButton;

namespace adif2trovak {

/// The main window on Qt, the object named Form1. Its controls carry the object names Command1,
/// Command2, Command3, Text1 and Label1 to Label4. Command1 and Command3 run an export of the
/// file named in Text1 (LOG1 and LOG2 layout) synchronously inside their click; Command2 shows
/// the INFO box. A file dropped on the window is opened as by openFile().
class QtMainWindow final : public QWidget, private Form1View {
    Q_OBJECT

public:
    /// `appFolder` is the folder that holds the ADIF file and receives www/log1 and www/log2;
    /// every message box goes through `messageBoxes`, which must outlive the window.
    QtMainWindow(std::filesystem::path appFolder, QtMessageBoxes& messageBoxes,
                 QWidget* parent = nullptr);

    /// Opens the ADIF file or folder at `file` as Form1Controller::openFile does.
    void openFile(const std::filesystem::path& file) { m_controller.openFile(file); }

    /// The folder that holds the ADIF file and receives www/log1 and www/log2.
    const std::filesystem::path& appFolder() const { return m_controller.appFolder(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The click of Command1 or Command3: the export, with the stop signals held meanwhile.
    void exportClick(Layout layout);
    // Text1, whose text the exports read in Windows-1252.
    std::string fileNameText() override;
    void showFileName(const std::filesystem::path& name) override;
    bool showsFileName(const std::filesystem::path& name) override;
    // Label2: the run holds the thread, so only a synchronous repaint shows its progress.
    void setCounterCaption(std::string_view caption) override;
    void repaintCounter() override { Label2->repaint(); }
    // Message boxes, over this window.
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override;

    // The one file that a drag carries and that the window would open now; nothing otherwise.
    std::optional<std::filesystem::path> fileToOpen(const QMimeData* dragged) const;
    // Handles a drag's entering, moving and dropping; true when it carries a file to open.
    bool handleFileDrag(QEvent* event);

    QtMessageBoxes& m_messageBoxes;
    Form1Controller m_controller;

    QPushButton* Command1; // export in the LOG1 layout, by single call
    QLabel* Label1;        // what the buttons export
    QLabel* Label2;        // the counter label: records written by the run
    QLabel* Label3;        // the maker's notice
    QPushButton* Command2; // the INFO box
    QLineEdit* Text1;      // the file-name box: the ADIF file in the app folder
    QLabel* Label4;        // the caption of Text1
    QPushButton* Command3; // export in the LOG2 layout, by call as logged
};

} // namespace adif2trovak
