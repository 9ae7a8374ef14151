#pragma once

// Form1, the program's one window: the file-name box, the two export buttons, the INFO button
// and the counter label. It is the front end of the exports that its buttons run.

#include "run/exporter.hpp"
#include "run/front_end.hpp"
#include "ui/message_boxes.hpp"

#include <QWidget>
#include <filesystem>

class QLabel;
class QLineEdit;
class QPushButton;

namespace adif2trovak {

/// The main window. Its controls carry the object names Command1, Command2, Command3, Text1
/// and Label1 to Label4. Command1 and Command3 run an export of the file named in Text1
/// (LOG1 and LOG2 layout) synchronously inside their click; Command2 shows the INFO box.
class Form1 final : public QWidget, private FrontEnd {
    Q_OBJECT

public:
    /// `appFolder` is the folder that holds the ADIF file and receives www/log1 and www/log2;
    /// every message box goes through `messageBoxes`, which must outlive the window.
    Form1(std::filesystem::path appFolder, MessageBoxes& messageBoxes, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The front end of the exports.
    std::string fileNameText() override;
    std::string counterCaption() override;
    void setCounterCaption(std::string_view caption) override;
    void repaintCounter() override;
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override;

    void showInfoBox();

    MessageBoxes& m_messageBoxes;
    Exporter m_exporter; // holds NomeFile, CallDXC and the QSO record between clicks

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
