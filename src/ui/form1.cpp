#include "ui/form1.hpp"

#include "record/text.hpp"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace adif2trovak {

namespace {

const QString kTitle = QStringLiteral("ADIF2TroVak v1.0 for Internet Log");
const QString kTitleNotice = QStringLiteral("by QQ9ADF - adif2trovak");
const QString kMakerNotice = QStringLiteral("adif2trovak 1.0 by QQ9ADF\n"
                                            "ADIF to Trovak Internet Log\n"
                                            "www.example.org/adif2trovak\n"
                                            "qq9adf@example.org");
const QString kInfoNotice =
    QStringLiteral("adif2trovak 1.0 by QQ9ADF: converts ADIF logs into Trovak Internet Log files");
const QString kInfoPlugin = QStringLiteral("Fast & Easy plugin ADIF2TROvak for TroVak Freeware");
const QString kInfoContact =
    QStringLiteral("Web site: https://www.example.org/adif2trovak - support: qq9adf@example.org");
const QString kInfoTitle = QStringLiteral("Velkaris ADIF_2_TROvak");
const QString kParagraphBreak = QStringLiteral("\r\n\r\n");

// Positions and sizes are designed in twips, 1/1440 inch, so the window keeps its physical
// size on any screen.
constexpr int kTwipsPerInch = 1440;

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

QRect toPixels(const QWidget& window, Twips twips) {
    const double xScale = window.logicalDpiX() / double(kTwipsPerInch);
    const double yScale = window.logicalDpiY() / double(kTwipsPerInch);
    return {qRound(twips.left * xScale), qRound(twips.top * yScale), qRound(twips.width * xScale),
            qRound(twips.height * yScale)};
}

// The captions' font: bold at the given size. Where the first family is not installed, the
// families of the same narrow metrics come next, then the desktop's sans-serif: a wider font
// would not fit the captions into their controls.
QFont captionFont(qreal points) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Helvetica"),
                      QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

template <typename Control> Control* makeControl(QWidget& window, const char* name, Twips twips) {
    auto* control = new Control(&window);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(toPixels(window, twips));
    return control;
}

QPushButton* makeButton(QWidget& window, const char* name, const QString& caption, Twips twips) {
    auto* button = makeControl<QPushButton>(window, name, twips);
    button->setText(caption);
    // Return clicks the button that has the focus, as Space does; no button is the window's
    // default or cancel button.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

QLabel* makeLabel(QWidget& window, const char* name, const QString& caption, Twips twips,
                  const QFont& font, Qt::Alignment alignment) {
    auto* label = makeControl<QLabel>(window, name, twips);
    label->setText(caption);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    return label;
}

// Screen text and the core's 8-bit Windows-1252 text.
QString fromWindows1252(std::string_view text) {
    return QString::fromStdString(windows1252ToUtf8(text));
}

std::string toWindows1252(const QString& text) {
    std::string bytes;
    for (const char32_t codePoint : text.toUcs4()) {
        bytes += static_cast<char>(windows1252Byte(codePoint).value_or('?'));
    }
    return bytes;
}

// A typed character as the file-name box receives it: its Windows-1252 character ('?' when the
// code page has none) upper-cased by the code page's rules. Control characters pass as they are.
QString upperTyped(const QString& typed) {
    QString result;
    for (const char32_t codePoint : typed.toUcs4()) {
        char32_t received = codePoint;
        if (codePoint >= U' ') {
            const unsigned char byte = windows1252Byte(codePoint).value_or('?');
            received = windows1252CodePoint(byte);
            const auto upperByte = windows1252Byte(QChar::toUpper(received));
            if (upperByte) {
                received = windows1252CodePoint(*upperByte);
            }
        }
        result += QString::fromUcs4(&received, 1);
    }
    return result;
}

// File names are the system's own: bytes on Linux, shown decoded as the locale's text (UTF-8).
QString displayName(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path pathOf(const QString& fileName) {
#ifdef _WIN32
    return fileName.toStdWString();
#else
    return QFile::encodeName(fileName).toStdString();
#endif
}

} // namespace

Form1::Form1(std::filesystem::path appFolder, MessageBoxes& messageBoxes, QWidget* parent)
    : QWidget(parent), m_messageBoxes(messageBoxes), m_appFolder(std::move(appFolder)) {
    m_exporter.emplace(m_appFolder, static_cast<FrontEnd&>(*this));
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle + QLatin1Char(' ') + kTitleNotice);
    setWindowIcon(QIcon(QStringLiteral(":/adif2trovak/adif2trovak.xpm")));
    const QRect window = toPixels(*this, {2700, 1350, 6660, 2355});
    move(window.topLeft());
    setFixedSize(window.size());

    // Created in tab order.
    Command1 = makeButton(*this, "Command1", QStringLiteral("LOG1 as CALL"), {135, 90, 2265, 405});
    Command1->setFont(captionFont(13.5));
    Command1->setToolTip(QStringLiteral("Order by single CALLSIGN like QQ7ZZZ for SV8/QQ7ZZZ"));

    Label1 = makeLabel(*this, "Label1", QStringLiteral("EXPORT TROVakVELK format on www path!"),
                       {30, 1845, 4905, 315}, captionFont(9.75), Qt::AlignLeft | Qt::AlignTop);

    Label2 = makeLabel(*this, "Label2", QStringLiteral("0"), {5085, 1875, 1380, 390},
                       captionFont(13.5), Qt::AlignCenter);
    // Centred both ways: the digits stay inside the border whatever the font's ascent.
    Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label2->setLineWidth(1);
    Label2->setAutoFillBackground(false);

    Label3 = makeLabel(*this, "Label3", kMakerNotice, {2565, 570, 3960, 1065}, captionFont(9.75),
                       Qt::AlignHCenter | Qt::AlignTop);
    QPalette red = Label3->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    Label3->setPalette(red);

    Command2 = makeButton(*this, "Command2", QStringLiteral("INFO"), {6000, 105, 615, 255});

    Text1 = makeControl<QLineEdit>(*this, "Text1", {120, 900, 2235, 345});
    Text1->setText(QStringLiteral("adif.txt"));
    Text1->installEventFilter(this);

    Label4 = makeLabel(*this, "Label4", QStringLiteral("ADIF FileName in path:"),
                       {135, 660, 1500, 225}, captionFont(8.25), Qt::AlignLeft | Qt::AlignTop);

    Command3 = makeButton(*this, "Command3", QStringLiteral("LOG2 as DXC"), {2790, 90, 2265, 405});
    Command3->setFont(captionFont(13.5));
    Command3->setToolTip(QStringLiteral("Order by normal DXC like SV8 for SV8/QQ7ZZZ"));

    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Text1);
    setTabOrder(Text1, Command3);
    Command1->setFocus();

    // Files dropped anywhere on the window, the file-name box included, are opened.
    setAcceptDrops(true);

    connect(Command1, &QPushButton::clicked, this, [this] { exportClick(Layout::Log1); });
    connect(Command2, &QPushButton::clicked, this, &Form1::showInfoBox);
    connect(Command3, &QPushButton::clicked, this, [this] { exportClick(Layout::Log2); });
}

void Form1::openFile(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) {
        absolute = file;
    }
    if (!absolute.has_filename() || std::filesystem::is_directory(absolute, error)) {
        m_appFolder = absolute;
        m_openedFile.reset();
    } else {
        m_appFolder = absolute.parent_path();
        m_openedFile = absolute;
        m_openedName = displayName(absolute.filename());
        Text1->setText(m_openedName);
    }
    // The exports go to the new folder from now on.
    m_exporter.emplace(m_appFolder, static_cast<FrontEnd&>(*this));
}

void Form1::exportClick(Layout layout) {
    m_exporting = true;
    // The file opened by path is read as it is, even where its name cannot be typed, as long
    // as the box shows its name; any other text is a typed name.
    if (m_openedFile && Text1->text() == m_openedName) {
        m_exporter->exportFile(*m_openedFile, layout);
    } else {
        m_exporter->exportCommand(layout);
    }
    m_exporting = false;
}

std::optional<std::filesystem::path> Form1::fileToOpen(const QMimeData* dragged) const {
    // No file changes while an export runs: its message boxes hold the click open.
    if (m_exporting || dragged == nullptr || !dragged->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = dragged->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    return pathOf(urls.front().toLocalFile());
}

bool Form1::handleFileDrag(QEvent* event) {
    auto& drag = static_cast<QDropEvent&>(*event);
    const auto file = fileToOpen(drag.mimeData());
    if (!file) {
        return false;
    }
    drag.acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        openFile(*file);
    }
    return true;
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!handleFileDrag(event)) {
        event->ignore();
    }
}

void Form1::dropEvent(QDropEvent* event) {
    if (!handleFileDrag(event)) {
        event->ignore();
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The key conversion of Text1: each typed character reaches the box upper-cased. The
    // replacement passes this filter once more and goes through unchanged, so the box's own
    // key handling (Backspace, shortcuts, selection) stays as it is. Pasted text is no key
    // press and keeps its case.
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto& typed = static_cast<const QKeyEvent&>(*event);
        const QString received = upperTyped(typed.text());
        if (received != typed.text()) {
            QKeyEvent replaced(QEvent::KeyPress, typed.key(), typed.modifiers(),
                               typed.nativeScanCode(), typed.nativeVirtualKey(),
                               typed.nativeModifiers(), received, typed.isAutoRepeat(),
                               static_cast<quint16>(typed.count()), typed.device());
            QCoreApplication::sendEvent(Text1, &replaced);
            event->setAccepted(replaced.isAccepted());
            return true;
        }
    } else if (watched == Text1 &&
               (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                event->type() == QEvent::Drop)) {
        // A file dropped on the box is opened, as anywhere on the window; dropped text is
        // inserted as the box does it.
        if (handleFileDrag(event)) {
            return true;
        }
    } else if (watched == Text1 && event->type() == QEvent::InputMethod) {
        // Characters composed by an input method are typed too.
        const auto& composed = static_cast<const QInputMethodEvent&>(*event);
        const QString received = upperTyped(composed.commitString());
        if (received != composed.commitString()) {
            QInputMethodEvent replaced(composed.preeditString(), composed.attributes());
            replaced.setCommitString(received, composed.replacementStart(),
                                     composed.replacementLength());
            QCoreApplication::sendEvent(Text1, &replaced);
            event->setAccepted(replaced.isAccepted());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::string Form1::fileNameText() {
    return toWindows1252(Text1->text());
}

std::string Form1::counterCaption() {
    return toWindows1252(Label2->text());
}

void Form1::setCounterCaption(std::string_view caption) {
    Label2->setText(fromWindows1252(caption));
}

void Form1::repaintCounter() {
    // The run holds the thread: only a synchronous repaint shows its progress.
    Label2->repaint();
}

void Form1::showMessage(std::string_view text, unsigned style,
                        std::optional<std::string_view> title) {
    std::optional<QString> shownTitle;
    if (title) {
        shownTitle = fromWindows1252(*title);
    }
    m_messageBoxes.show(this, fromWindows1252(text), style, shownTitle);
}

void Form1::showInfoBox() {
    const QString text =
        kInfoNotice + kParagraphBreak + kInfoPlugin + kParagraphBreak + kInfoContact;
    m_messageBoxes.show(this, text, MB_OK | MB_ICONWARNING, kInfoTitle);
}

} // namespace adif2trovak
