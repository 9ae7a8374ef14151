// Drives the real window through its widgets, found by their object names; message boxes are
// answered at once by a recording stand-in.

#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "temp_app_folder.hpp"
#include "ui/form1.hpp"
#include "ui/message_boxes.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QWindow>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace adif2trovak {

namespace {

// Holds one box as the window asked for it: its text, its style bits (the MB_ values) and its
// title, where nullopt means the window gave no title, as missingFile expects.
struct ShownBox {
    QString text;
    unsigned style = 0;
    std::optional<QString> title;
};

// Records each box call and returns at once, so a click that ends in a box returns to the test.
// whileShown runs inside show, while the click that raised the box is still on the stack. This
// lets a test act "while the box is open", as endBoxLeavesTheFolderFree and
// dropRefusedWhileExporting do.
class RecordingMessageBoxes final : public QtMessageBoxes {
public:
    void show(QWidget* /*parent*/, const QString& text, unsigned style,
              std::optional<QString> title) override {
        // Recorded before whileShown runs, so any box raised by that action comes after this one
        // in shown.
        shown.push_back({text, style, std::move(title)});
        // An empty function means no action; init clears it before each test, so an action from
        // one test cannot run in the next.
        if (whileShown) {
            whileShown();
        }
    }
    std::vector<ShownBox> shown;
    std::function<void()> whileShown; // what the operator does while a box is open
};

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    // Counts the watched widget's paint events. exportClick installs it on Label2 to see how many
    // times the counter is painted during one click.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Handing the event on to the base filter lets the label still paint; counting alone must
        // not swallow it.
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

// Must match the end box text exactly, CR LF pairs included; exportClick, openedFileShown and
// droppedFile compare against it with QCOMPARE.
const QString kEndMessage = QStringLiteral(
    "END OF ADIF2TROvak EXPORT\r\n\r\nnew path [...\\www\\log1 and log2] with your data");

// Twelve contacts: ten filed under Q in both layouts, one under Q (LOG1) and S (LOG2), one
// under K (LOG1) and D (LOG2).
std::string twelveContacts() {
    // The free text before the first field and the ADIF_VER field are both ahead of <EOH>, so the
    // file has a header and twelve records after it.
    std::string adif = "fixture log\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n";
    // Appends one record and computes each length from its string. For example "SV8/QQ7ZZZ" gives
    // <CALL:10> and "QQ7ZZZ" gives <SOLOCALL:6>, so the lengths always agree with the data.
    const auto contact = [&](const std::string& call, const std::string& single) {
        adif += "<CALL:" + std::to_string(call.size()) + ">" + call +
                " <SOLOCALL:" + std::to_string(single.size()) + ">" + single +
                " <QSO_DATE:8>20240103 <TIME_ON:4>0712 <BAND:3>20M <MODE:3>SSB"
                " <RST_SENT:2>59 <RST_RCVD:2>57 <QSL_SENT:1>Y <EOR>\r\n";
    };
    // The last letter runs from 'A' to 'J', giving QQ1AA to QQ1AJ: ten calls, each its own single
    // call.
    for (char last = 'A'; last < 'A' + 10; ++last) {
        contact(std::string("QQ1A") + last, std::string("QQ1A") + last);
    }
    // The one call whose LOG1 and LOG2 buckets differ: Q by the single call, S by the prefix, as
    // the button tool tips describe.
    contact("SV8/QQ7ZZZ", "QQ7ZZZ");
    contact("DL/K1ABC", "K1ABC");
    return adif;
}

// One contact, filed under K in both layouts.
const std::string kOneContact = "<EOH>\r\n<CALL:5>K1ABC <QSO_DATE:8>20240103 <TIME_ON:4>0712 "
                                "<BAND:3>20M <MODE:2>CW <EOR>\r\n";

// The bucket files of an output folder and the count of their lines, each ended by CR LF (-1
// when one is not); none when the folder is missing.
std::pair<QStringList, int> bucketFilesIn(const std::filesystem::path& outputFolder) {
    // File names and the line count are summed over every bucket file of the folder.
    QStringList written;
    int lines = 0;
    // Holds the error from a missing folder, so the loop simply runs zero times and returns an
    // empty list with 0 lines.
    std::error_code missing;
    for (const auto& file : std::filesystem::directory_iterator(outputFolder, missing)) {
        // Only .txt files are buckets; anything else in the folder is ignored.
        if (file.path().extension() != ".txt") {
            continue; // the manifest beside them
        }
        written << QString::fromStdString(file.path().filename().string());
        std::ifstream in(file.path(), std::ios::binary);
        // getline splits at LF, so a CR LF line arrives still ending in CR. A last fragment
        // without LF is also read, has no CR, and yields -1. A file ending in CR LF produces no
        // extra empty line.
        for (std::string line; std::getline(in, line);) {
            if (!line.ends_with('\r')) {
                // Returns early with a partial, unsorted list; callers check only the -1 in that
                // case.
                return {written, -1};
            }
            ++lines;
        }
    }
    // Directory order is unspecified, so the names are sorted before being compared with the
    // expected lists, e.g. {"K.txt", "Q.txt"}.
    written.sort();
    return {written, lines};
}

// Turns a QString into the system's file-name bytes, so a name outside Latin-1 builds the same
// path that the window decodes back into Text1.
std::filesystem::path pathOf(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// Creates the parent folders first. The stream is temporary, so the file is flushed and closed at
// the end of the statement, before the test goes on.
void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

} // namespace

// Each test slot gets a new temporary folder and a new window from init and loses both in cleanup,
// so no file or state carries over between tests.
class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void windowAndLabelLooks();
    void captionsWhole();
    void focusStartsOnCommand1AndTabFollowsTheOrder();
    void typing_data();
    void typing();
    void infoBox();
    void exportClick_data();
    void exportClick();
    void endBoxLeavesTheFolderFree();
    void missingFile_data();
    void missingFile();
    void openedFileShown_data();
    void openedFileShown();
    void openedNameKeptUntilEdited();
    void droppedFile_data();
    void droppedFile();
    void dropsRefused_data();
    void dropsRefused();
    void dropRefusedWhileExporting();
    void droppedTextStillTyped();

private:
    // Finds a widget by its object name. A missing control ends the whole run through qFatal,
    // before any null pointer could be used.
    template <typename Widget = QWidget> Widget* control(const char* name) {
        auto* widget = m_form->findChild<Widget*>(QLatin1String(name));
        if (widget == nullptr) {
            qFatal("no control %s", name);
        }
        return widget;
    }
    // Converts twips (1/1440 inch) to pixels at the window's logical DPI. At 96 dpi, Command1's
    // width of 2265 gives 2265 * 96 / 1440 = 151 pixels.
    QRect twips(int left, int top, int width, int height) const {
        const auto x = [&](int value) { return qRound(value * m_form->logicalDpiX() / 1440.0); };
        const auto y = [&](int value) { return qRound(value * m_form->logicalDpiY() / 1440.0); };
        return {x(left), y(top), x(width), y(height)};
    }
    // Keyboard focus and key events need an active window, so tests that type or tab call this
    // first.
    void showActive() {
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    std::filesystem::path folder() const { return m_folder->path(); }
    // Drags `dragged` over the window to the centre of the control `target` and drops it there,
    // as the window system delivers a drag; true when the window accepted the drag.
    bool dragAndDrop(const char* target, QMimeData& dragged) {
        // Events go to the QWindow, not the widget, so Qt itself finds the child under the point,
        // as with a drag from the window system.
        QWindow* window = m_form->windowHandle();
        const QWidget* over = control(target);
        // The centre of the target is mapped into the form's coordinates, because the form is the
        // top-level window that receives the event.
        const QPointF at = over->mapTo(m_form.get(), over->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        // A drag whose enter event was refused gets no drop, as in a real drag.
        if (!enter.isAccepted()) {
            return false;
        }
        // The drop goes to the same point and carries the same data as the enter event.
        QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return drop.isAccepted();
    }
    static std::unique_ptr<QMimeData>
    filesDragged(const std::vector<std::filesystem::path>& files) {
        // Decodes each path's native bytes with decodeName, the inverse of pathOf, then wraps them
        // as local-file URLs in a single drag.
        auto dragged = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& file : files) {
            urls << QUrl::fromLocalFile(
                QFile::decodeName(QByteArray::fromStdString(file.native())));
        }
        dragged->setUrls(urls);
        return dragged;
    }

    // Members are destroyed in reverse order, so the window, which uses m_boxes, goes before
    // m_boxes.
    std::unique_ptr<testing_support::TempAppFolder> m_folder;
    RecordingMessageBoxes m_boxes;
    std::unique_ptr<QtMainWindow> m_form;
};

// m_boxes lives across tests, so its record and action are cleared here. The window is built last,
// on the new folder.
void Form1Test::init() {
    m_folder = std::make_unique<testing_support::TempAppFolder>();
    m_boxes.shown.clear();
    m_boxes.whileShown = nullptr;
    m_form = std::make_unique<QtMainWindow>(folder(), m_boxes);
}

void Form1Test::cleanup() {
    // The window goes first and the folder after it, so nothing in the window still refers to the
    // folder when it is removed.
    m_form.reset();
    m_folder.reset();
}

void Form1Test::controls_data() {
    QTest::addColumn<QString>("caption");
    // Gives the designed rectangle in twips; twips converts it to pixels when compared.
    QTest::addColumn<QRect>("twipsRect"); // left, top, width, height in 1/1440 inch
    QTest::addColumn<qreal>("points");    // 0: the window's default font
    QTest::addColumn<QString>("toolTip");

    // Each row tag is a control's object name, and controls() looks up the widget by that tag.
    QTest::newRow("Command1") << "LOG1 as CALL" << QRect(135, 90, 2265, 405) << 13.5
                              << "Order by single CALLSIGN like QQ7ZZZ for SV8/QQ7ZZZ";
    QTest::newRow("Label1") << "EXPORT TROVakVELK format on www path!" << QRect(30, 1845, 4905, 315)
                            << 9.75 << "";
    QTest::newRow("Label2") << "0" << QRect(5085, 1875, 1380, 390) << 13.5 << "";
    QTest::newRow("Label3") << "" << QRect(2565, 570, 3960, 1065) << 9.75 << "";
    QTest::newRow("Command2") << "INFO" << QRect(6000, 105, 615, 255) << 0.0 << "";
    QTest::newRow("Text1") << "adif.txt" << QRect(120, 900, 2235, 345) << 0.0 << "";
    QTest::newRow("Label4") << "ADIF FileName in path:" << QRect(135, 660, 1845, 225) << 8.25 << "";
    QTest::newRow("Command3") << "LOG2 as DXC" << QRect(2790, 90, 2265, 405) << 13.5
                              << "Order by normal DXC like SV8 for SV8/QQ7ZZZ";
}

void Form1Test::controls() {
    QFETCH(QString, caption);
    QFETCH(QRect, twipsRect);
    QFETCH(qreal, points);
    QFETCH(QString, toolTip);
    // currentDataTag returns the row name, e.g. "Command1", which is the object name to find.
    auto* widget = control(QTest::currentDataTag());

    QCOMPARE(widget->geometry(),
             twips(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height()));
    // Label3's expected caption is empty, so its text is not compared here; windowAndLabelLooks
    // checks its parts.
    if (!caption.isEmpty()) { // Label3's maker's notice is checked on its own
        QCOMPARE(widget->property("text").toString(), caption);
    }
    QCOMPARE(widget->toolTip(), toolTip);
    const QFont font = widget->font();
    // A positive size means a designed font: family, exact point size, bold, and neither italic
    // nor underlined.
    if (points > 0) {
        QCOMPARE(font.families().value(0), QStringLiteral("MS Sans Serif"));
        QCOMPARE(font.pointSizeF(), points);
        QVERIFY(font.bold());
        QVERIFY(!font.italic() && !font.underline());
    } else {
        // Zero means the control must keep the window's own font, unchanged and not bold.
        QCOMPARE(font, m_form->font());
        QVERIFY(!font.bold());
    }
}

void Form1Test::windowAndLabelLooks() {
    QCOMPARE(m_form->objectName(), QStringLiteral("Form1"));
    const QString title = m_form->windowTitle();
    QVERIFY(title.startsWith(QStringLiteral("ADIF2TroVak v1.0 for Internet Log ")));
    QVERIFY(title.contains(QStringLiteral("QQ9ADF")));
    // The client size is compared after the same twips conversion, 6660 by 2355.
    QCOMPARE(m_form->size(), twips(0, 0, 6660, 2355).size());
    QCOMPARE(m_form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));

    const auto* label2 = control<QLabel>("Label2");
    QCOMPARE(label2->frameShape(), QFrame::Box);
    QCOMPARE(label2->frameShadow(), QFrame::Plain);
    QCOMPARE(label2->lineWidth(), 1);
    QVERIFY(label2->alignment() & Qt::AlignHCenter);
    QVERIFY(!label2->autoFillBackground());

    const auto* label3 = control<QLabel>("Label3");
    QVERIFY(label3->alignment() & Qt::AlignHCenter);
    QCOMPARE(label3->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(label3->autoFillBackground());
    const QString notice = label3->text();
    // At least two line breaks means the notice spans at least three lines.
    QVERIFY(notice.count(QLatin1Char('\n')) >= 2);
    for (const char* part : {"QQ9ADF", "adif2trovak", "www.example.org", "@example.org"}) {
        QVERIFY2(notice.contains(QLatin1String(part)), part);
    }

    for (const char* name : {"Label1", "Label4"}) {
        const auto* label = control<QLabel>(name);
        QVERIFY(label->alignment() & Qt::AlignLeft);
        QCOMPARE(label->frameShape(), QFrame::NoFrame);
        QVERIFY(label->autoFillBackground());
    }
}

void Form1Test::captionsWhole() {
    // Whatever fonts stand in for the designed one: each line of a label's caption fits its
    // width and all its lines its height, and a button's caption fits inside its frame.
    for (const QLabel* label : m_form->findChildren<QLabel*>()) {
        const QFontMetricsF metrics(label->font(), label);
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        const QRect room = label->contentsRect();
        for (const QString& line : lines) {
            QVERIFY2(metrics.horizontalAdvance(line) <= room.width(),
                     qPrintable(label->objectName() + QStringLiteral(": ") + line));
        }
        // For n lines, the height needed is n-1 line spacings plus one font height. Three lines
        // with spacing 16 and height 15 need 2 * 16 + 15 = 47 pixels.
        QVERIFY2((lines.size() - 1) * metrics.lineSpacing() + metrics.height() <= room.height(),
                 qPrintable(label->objectName()));
    }
    for (const QPushButton* button : m_form->findChildren<QPushButton*>()) {
        const QFontMetricsF metrics(button->font(), button);
        // The frame is taken off both sides, hence 2 * frame in the width and height checks.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        QVERIFY2(metrics.horizontalAdvance(button->text()) <= button->width() - 2 * frame,
                 qPrintable(button->objectName()));
        QVERIFY2(metrics.height() <= button->height() - 2 * frame,
                 qPrintable(button->objectName()));
    }
    // Logs the DPI and the font actually used, to help read a failed fit on another machine.
    qInfo("%d dpi, %s", m_form->logicalDpiX(),
          qPrintable(QFontInfo(control("Label4")->font()).family()));
}

void Form1Test::focusStartsOnCommand1AndTabFollowsTheOrder() {
    showActive();
    QCOMPARE(QApplication::focusWidget(), control("Command1"));
    // Tab must cycle Command1, Command2, Text1, Command3 and back to Command1.
    for (const char* next : {"Command2", "Text1", "Command3", "Command1"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control(next));
    }

    // No default or cancel button: Return and Escape in the file-name box do nothing.
    control("Text1")->setFocus();
    // With a default button, Return in a line edit would click it; the recorded boxes show that
    // nothing fired.
    QTest::keyClick(control("Text1"), Qt::Key_Return);
    QTest::keyClick(control("Text1"), Qt::Key_Escape);
    QVERIFY(m_boxes.shown.empty());
    for (const char* name : {"Command1", "Command2", "Command3"}) {
        QVERIFY2(!control<QPushButton>(name)->isDefault(), name);
    }
}

void Form1Test::typing_data() {
    QTest::addColumn<QString>("keys"); // "\b" Backspace, "\r" Return, "\x16" Ctrl+V
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed letters are upper-cased") << "adif.txt"
                                                   << "ADIF.TXT";
    QTest::newRow("backspace deletes") << "adif.txx\bt"
                                       << "ADIF.TXT";
    QTest::newRow("enter adds nothing") << "a\r"
                                        << "A";
    // The code page's own upper case: ÿ becomes Ÿ; µ and ß have no upper-case
    // letter in it. A character outside the code page arrives as '?'.
    QTest::newRow("code page letters") << QStringLiteral("\u00e9 \u00ff \u00b5 \u00df \u0142 1-_")
                                       << QStringLiteral("\u00c9 \u0178 \u00b5 \u00df ? 1-_");
    // Ctrl+V pastes "abc.adi" as set on the clipboard in typing(), unchanged; only the typed x is
    // upper-cased, giving "abc.adiX".
    QTest::newRow("pasted text keeps its case") << "\x16x"
                                                << "abc.adiX";
}

void Form1Test::typing() {
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QApplication::clipboard()->setText(QStringLiteral("abc.adi"));
    showActive();
    auto* text1 = control<QLineEdit>("Text1");
    text1->setFocus();
    text1->clear();

    // Each character is one key press carrying it, as a keyboard sends it.
    for (const QChar typed : keys) {
        // Characters that are not ASCII and not a control key go as Key_unknown, carrying only
        // their text, as the code page row needs.
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (typed == u'\b') {
            key = Qt::Key_Backspace;
        } else if (typed == u'\r') {
            key = Qt::Key_Return;
        } else if (typed == u'\x16') {
            key = Qt::Key_V;
            modifiers = Qt::ControlModifier;
        } else if (typed.unicode() < 128) {
            // For ASCII letters the Qt key code is the upper-case character code, e.g. 'a' gives
            // Qt::Key_A (0x41).
            key = Qt::Key(typed.toUpper().unicode());
        }
        // Click sends a press and then a release, both carrying the character as text.
        QTest::sendKeyEvent(QTest::Click, text1, key, QString(typed), modifiers);
    }
    QCOMPARE(text1->text(), expected);
}

void Form1Test::infoBox() {
    QTest::mouseClick(control("Command2"), Qt::LeftButton);

    QCOMPARE(m_boxes.shown.size(), 1u);
    const ShownBox& box = m_boxes.shown.front();
    // A blank CR LF CR LF line separates the paragraphs; the box must have exactly three.
    const QStringList paragraphs = box.text.split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(paragraphs.size(), 3);
    QVERIFY(paragraphs[0].contains(QStringLiteral("QQ9ADF")));
    QVERIFY(paragraphs[0].contains(QStringLiteral("adif2trovak")));
    QCOMPARE(paragraphs[1], QStringLiteral("Fast & Easy plugin ADIF2TROvak for TroVak Freeware"));
    QVERIFY(paragraphs[2].contains(QStringLiteral("www.example.org")));
    QVERIFY(paragraphs[2].contains(QStringLiteral("@example.org")));
    // The info box is an OK box with the warning icon, compared as one value of style bits.
    QCOMPARE(box.style, unsigned(MB_OK | MB_ICONWARNING));
    QCOMPARE(box.title, std::optional(QStringLiteral("Velkaris ADIF_2_TROvak")));
}

void Form1Test::exportClick_data() {
    QTest::addColumn<QString>("outputFolder");
    QTest::addColumn<QStringList>("bucketFiles");
    // Row tags are the buttons to click; each button writes its own output folder and bucket
    // files.
    QTest::newRow("Command1") << "www/log1" << QStringList{"K.txt", "Q.txt"};
    QTest::newRow("Command3") << "www/log2" << QStringList{"D.txt", "Q.txt", "S.txt"};
}

void Form1Test::exportClick() {
    QFETCH(QString, outputFolder);
    QFETCH(QStringList, bucketFiles);
    std::ofstream(folder() / "adif.txt", std::ios::binary) << twelveContacts();
    showActive();
    // The window must be on screen, so paint events really reach Label2.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto* label2 = control<QLabel>("Label2");
    PaintCounter counter;
    // Installed after showing, so paints from bringing up the window are not counted.
    label2->installEventFilter(&counter);

    QTest::mouseClick(control(QTest::currentDataTag()), Qt::LeftButton);

    // The tenth record repaints the counter at once, inside the click, and the end box finds
    // it repainted with the last count.
    QCOMPARE(counter.paints, 2);
    QCOMPARE(label2->text(), QStringLiteral(" 12"));
    QCOMPARE(m_boxes.shown.size(), 1u);
    QCOMPARE(m_boxes.shown[0].text, kEndMessage);
    QCOMPARE(m_boxes.shown[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
    QCOMPARE(m_boxes.shown[0].title, std::optional(QStringLiteral("TROvak")));

    const auto [written, lines] = bucketFilesIn(folder() / outputFolder.toStdString());
    QCOMPARE(written, bucketFiles);
    // Twelve lines across all bucket files, one for each record; -1 would mean a line without CR
    // LF.
    QCOMPARE(lines, 12); // -1: a line without CR LF
}

// A scheduled export of the same folder while the end box waits for OK: the lock was let go
// when the files were complete, so it runs.
void Form1Test::endBoxLeavesTheFolderFree() {
    std::ofstream(folder() / "adif.txt", std::ios::binary) << twelveContacts();
    // A front end that answers at once, for the export that runs meanwhile.
    testing_support::RecordingFrontEnd silent;
    std::optional<ExportOutcome> meanwhile;
    m_boxes.whileShown = [&] {
        Exporter other(folder(), silent);
        // Layout::Log2 is what Command3 writes, so both exports target www/log2 in the same
        // folder.
        meanwhile = other.exportFile(folder() / "adif.txt", Layout::Log2).outcome;
    };
    showActive();

    QTest::mouseClick(control("Command3"), Qt::LeftButton);

    QCOMPARE(m_boxes.shown.size(), 1u);
    QCOMPARE(m_boxes.shown[0].text, kEndMessage);
    QVERIFY(meanwhile.has_value());
    // The outcome is compared as int so QCOMPARE has plain values to print.
    QCOMPARE(int(*meanwhile), int(ExportOutcome::Completed));
    const auto [written, lines] = bucketFilesIn(folder() / "www" / "log2");
    // After both exports, www/log2 still holds twelve lines, each ended by CR LF.
    QCOMPARE(lines, 12);
}

void Form1Test::missingFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QTestEventList>("press");

    QTestEventList returnKey;
    returnKey.addKeyClick(Qt::Key_Return);
    QTestEventList space;
    space.addKeyClick(Qt::Key_Space);
    QTestEventList click;
    click.addMouseClick(Qt::LeftButton);
    // Nothing is written to this test's folder, so the default name adif.txt names a missing file.
    QTest::newRow("Return on Command1 at start") << "adif.txt"
                                                 << "Command1" << returnKey;
    QTest::newRow("Space on Command1 at start") << "adif.txt"
                                                << "Command1" << space;
    // An empty Text1 is refused in the same way as a missing file.
    QTest::newRow("click on Command3, emptied box") << ""
                                                    << "Command3" << click;
}

void Form1Test::missingFile() {
    QFETCH(QString, fileName);
    QFETCH(QString, button);
    QFETCH(QTestEventList, press);
    showActive();
    control<QLineEdit>("Text1")->setText(fileName);

    // The event list is played on the named button; for the key rows that button has the focus.
    press.simulate(control(button.toLatin1().constData()));

    QCOMPARE(m_boxes.shown.size(), 1u);
    QCOMPARE(m_boxes.shown[0].text, QStringLiteral("ADIF FILE NAME ERROR"));
    QCOMPARE(m_boxes.shown[0].style, unsigned(MB_OK));
    QCOMPARE(m_boxes.shown[0].title, std::nullopt);
    // A failing name leaves no trace: no www folder, and the counter still shows "0".
    QVERIFY(!std::filesystem::exists(folder() / "www"));
    QCOMPARE(control<QLabel>("Label2")->text(), QStringLiteral("0"));
}

void Form1Test::openedFileShown_data() {
    // The subfolder can hold characters outside Windows-1252 too, so the folder part of the path
    // is also tested.
    QTest::addColumn<QString>("subfolder"); // below the temporary folder
    QTest::addColumn<QString>("name");

    QTest::newRow("name shown as it is") << "logs"
                                         << "My Log.adi";
    // Names that cannot be typed into the box: outside Windows-1252, or holding a "\", which a
    // typed name takes for a separator.
    QTest::newRow("outside Windows-1252")
        << QStringLiteral("logs/\u0436\u0443\u0440\u043d\u0430\u043b")
        << QStringLiteral("\u65e5\u5fd7 2024.adi");
    QTest::newRow("backslash in the name") << "logs"
                                           << "QQ9ADF\\2024.adi";
}

void Form1Test::openedFileShown() {
    // Text1 shows the opened file's name decoded from the system's bytes, and a click exports
    // that very file while it shows it.
    QFETCH(QString, subfolder);
    QFETCH(QString, name);
    const auto logFolder = folder() / pathOf(subfolder);
    writeFile(logFolder / pathOf(name), twelveContacts());

    // Opening a file moves the app folder to the file's own folder, and output goes there, not to
    // the first folder.
    m_form->openFile(logFolder / pathOf(name));

    // equivalent, not ==, because the two paths may be spelled differently for the same folder.
    QVERIFY(std::filesystem::equivalent(m_form->appFolder(), logFolder));
    QCOMPARE(control<QLineEdit>("Text1")->text(), name);
    showActive();
    QTest::mouseClick(control("Command1"), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1u);
    QCOMPARE(m_boxes.shown[0].text, kEndMessage);
    const auto [written, lines] = bucketFilesIn(logFolder / "www" / "log1");
    QCOMPARE(written, (QStringList{"K.txt", "Q.txt"}));
    QCOMPARE(lines, 12);
    // The first app folder gets no www folder, so the export used only the opened file's folder.
    QVERIFY(!std::filesystem::exists(folder() / "www"));
}

void Form1Test::openedNameKeptUntilEdited() {
    const auto logFolder = folder() / "logs";
    // A name outside Windows-1252, which can be shown but not typed; ADIF.TXT with a single
    // contact sits beside it.
    const auto opened =
        logFolder / pathOf(QStringLiteral("\u0436\u0443\u0440\u043d\u0430\u043b.adi"));
    writeFile(opened, twelveContacts());
    writeFile(logFolder / "ADIF.TXT", kOneContact);
    m_form->openFile(opened);
    showActive();

    // The first export uses the opened file, so its twelve records fill www/log2.
    QTest::mouseClick(control("Command3"), Qt::LeftButton);
    QCOMPARE(bucketFilesIn(logFolder / "www" / "log2").second, 12);

    // A name typed into the box is looked up below the opened file's folder.
    auto* text1 = control<QLineEdit>("Text1");
    text1->setFocus();
    // Select all, so the typed name replaces the shown one.
    text1->selectAll();
    QTest::keyClicks(text1, QStringLiteral("adif.txt"));
    QCOMPARE(text1->text(), QStringLiteral("ADIF.TXT"));
    QTest::mouseClick(control("Command3"), Qt::LeftButton);
    // Only K.txt with one line is left, so the earlier export's Q, S and D files do not stay in
    // www/log2.
    QCOMPARE(bucketFilesIn(logFolder / "www" / "log2"), std::make_pair(QStringList{"K.txt"}, 1));

    // The opened file's name typed again cannot be typed: its letters arrive as '?'.
    text1->selectAll();
    // Key_unknown carrying the character as text, as a keyboard sends a letter with no Qt key
    // code.
    QTest::sendKeyEvent(QTest::Click, text1, Qt::Key_unknown, QStringLiteral("\u0436"),
                        Qt::NoModifier);
    QTest::keyClicks(text1, QStringLiteral(".adi"));
    // The letter outside the code page becomes '?', and the typed letters are upper-cased.
    QCOMPARE(text1->text(), QStringLiteral("?.ADI"));
    QTest::mouseClick(control("Command3"), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.back().text, QStringLiteral("ADIF FILE NAME ERROR"));
    // Three boxes: two end boxes, then the name error for "?.ADI".
    QCOMPARE(m_boxes.shown.size(), 3u);
}

void Form1Test::droppedFile_data() {
    QTest::addColumn<QString>("target");
    // A file is accepted wherever it is dropped on the window: on a label, a button or the line
    // edit.
    QTest::newRow("on a label") << "Label3";
    QTest::newRow("on a button") << "Command1";
    QTest::newRow("on the file-name box") << "Text1";
}

void Form1Test::droppedFile() {
    QFETCH(QString, target);
    const auto logFolder = folder() / "logs";
    const QString name = QStringLiteral("\u0436\u0443\u0440\u043d\u0430\u043b.adi");
    writeFile(logFolder / pathOf(name), twelveContacts());
    showActive();
    // Saved to show that taking a dropped file neither moves nor resizes the window.
    const QRect geometry = m_form->geometry();

    const auto dragged = filesDragged({logFolder / pathOf(name)});
    QVERIFY(dragAndDrop(target.toLatin1().constData(), *dragged));

    QVERIFY(std::filesystem::equivalent(m_form->appFolder(), logFolder));
    QCOMPARE(control<QLineEdit>("Text1")->text(), name);
    QCOMPARE(m_form->geometry(), geometry);
    QTest::mouseClick(control("Command3"), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1u);
    QCOMPARE(m_boxes.shown[0].text, kEndMessage);
    QCOMPARE(bucketFilesIn(logFolder / "www" / "log2").second, 12);
    QVERIFY(!std::filesystem::exists(folder() / "www"));
}

void Form1Test::dropsRefused_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile("/a/one.adi"),
                                              QUrl::fromLocalFile("/a/two.adi")};
    QTest::newRow("a remote file") << QList<QUrl>{QUrl("https://www.example.org/log.adi")};
    QTest::newRow("no file") << QList<QUrl>{};
}

void Form1Test::dropsRefused() {
    QFETCH(QList<QUrl>, urls);
    showActive();
    QMimeData dragged;
    dragged.setUrls(urls);

    QVERIFY(!dragAndDrop("Label3", dragged));

    // Compared with == because a refused drop must leave the app folder exactly as init set it.
    QCOMPARE(m_form->appFolder(), folder());
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("adif.txt"));
}

void Form1Test::dropRefusedWhileExporting() {
    writeFile(folder() / "adif.txt", twelveContacts());
    writeFile(folder() / "logs" / "other.adi", kOneContact);
    showActive();
    const auto dragged = filesDragged({folder() / "logs" / "other.adi"});
    std::optional<bool> acceptedDuringRun;
    // The drop is tried inside the end box, while the export's click is still running.
    m_boxes.whileShown = [&] { acceptedDuringRun = dragAndDrop("Label3", *dragged); };

    QTest::mouseClick(control("Command1"), Qt::LeftButton);

    QCOMPARE(acceptedDuringRun, std::optional(false));
    QCOMPARE(m_form->appFolder(), folder());
    QCOMPARE(bucketFilesIn(folder() / "www" / "log1").second, 12);
    m_boxes.whileShown = nullptr;
    // Once the click has returned, the same drag is accepted and Text1 shows the file's name.
    QVERIFY(dragAndDrop("Label3", *dragged));
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("other.adi"));
}

void Form1Test::droppedTextStillTyped() {
    // Dropped text is no file: the box inserts it as it does, and it keeps its case.
    showActive();
    QMimeData dragged;
    dragged.setText(QStringLiteral("log.adi"));

    // Dropped text is handled by the line edit itself, not taken as a file.
    QVERIFY(dragAndDrop("Text1", dragged));

    // The text goes in at the drop point, next to what Text1 held, so only containment is checked.
    QVERIFY(control<QLineEdit>("Text1")->text().contains(QStringLiteral("log.adi")));
    QCOMPARE(m_form->appFolder(), folder());
}

} // namespace adif2trovak

int main(int argc, char* argv[]) {
    // The window needs no screen: the offscreen platform serves unless another is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set before QApplication is built, because the platform is chosen then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Built after QApplication, since the test makes widgets.
    adif2trovak::Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
