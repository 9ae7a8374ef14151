#pragma once

// Form1, the program's one window: the file-name box, the two export buttons, the INFO button
// and the counter label. It is the front end of the exports that its buttons run.

#include "run/exporter.hpp"
#include "run/front_end.hpp"
#include "ui/message_boxes.hpp"

#include <QWidget>
#include <filesystem>
#include <optional>

class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace adif2trovak {

/// The main window. Its controls carry the object names Command1, Command2, Command3, Text1
/// and Label1 to Label4. Command1 and Command3 run an export of the file named in Text1
/// (LOG1 and LOG2 layout) synchronously inside their click; Command2 shows the INFO box. A file
/// dropped on the window is opened as by openFile().
class Form1 final : public QWidget, private FrontEnd {
    Q_OBJECT

public:
    /// `appFolder` is the folder that holds the ADIF file and receives www/log1 and www/log2;
    /// every message box goes through `messageBoxes`, which must outlive the window.
    Form1(std::filesystem::path appFolder, MessageBoxes& messageBoxes, QWidget* parent = nullptr);

    /// Opens the ADIF file at `file`, relative to the working directory or absolute, with any
    /// name the file system allows: its folder becomes the app folder and Text1 shows its name
    /// as it is. While Text1 shows that name, an export reads exactly that file (even where the
    /// name has characters that cannot be typed); once Text1 holds another text, the text is
    /// looked up below the app folder as typed. A folder becomes the app folder itself, and
    /// Text1 keeps its text.
    void openFile(const std::filesystem::path& file);

    /// The folder that holds the ADIF file and receives www/log1 and www/log2.
    const std::filesystem::path& appFolder() const { return m_appFolder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The front end of the exports.
    std::string fileNameText() override;
    std::string counterCaption() override;
    void setCounterCaption(std::string_view caption) override;
    void repaintCounter() override;
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override;

    void showInfoBox();
    void exportClick(Layout layout);
    // The one file that a drag carries and that the window would open now; nothing otherwise.
    std::optional<std::filesystem::path> fileToOpen(const QMimeData* dragged) const;
    // Handles a drag's entering, moving and dropping; true when it carries a file to open.
    bool handleFileDrag(QEvent* event);

    MessageBoxes& m_messageBoxes;
    std::filesystem::path m_appFolder;
    std::optional<Exporter> m_exporter;                // holds NomeFile, CallDXC and the QSO record
    std::optional<std::filesystem::path> m_openedFile; // the file opened by path, absolute
    QString m_openedName;     // its name as Text1 showed it when it was opened
    bool m_exporting = false; // an export click runs (its message boxes may be open)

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
