#include "ui/form1.hpp"

#include "io/platform/stop_signals.hpp"
#include "io/text/code_page.hpp"
#include "window/caption_fit.hpp"
#include "window/form1_design.hpp"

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

QString fromAscii(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Positions and sizes are designed in twips, 1/1440 inch, so the window keeps its physical
// size on any screen.
QRect toPixels(const QWidget& window, TwipRect twips) {
    const PixelRect pixels =
        adif2trovak::toPixels(twips, window.logicalDpiX(), window.logicalDpiY());
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

// The captions' font. Where the designed family is not installed, the families of the same
// narrow metrics come next, then the desktop's sans-serif.
QFont captionFont(const FontDesign& design) {
    QStringList families;
    for (const std::string_view family : captionFontFamilies(design)) {
        families << fromAscii(family);
    }
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

QPushButton* makeButton(QWidget& window, const ControlDesign& design) {
    auto* button = new QPushButton(fromAscii(design.caption), &window);
    // Return clicks the button that has the focus, as Space does; no button is the window's
    // default or cancel button.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

QLabel* makeLabel(QWidget& window, const ControlDesign& design) {
    auto* label = new QLabel(fromAscii(design.caption), &window);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const Qt::Alignment horizontal =
        design.alignment == HorizontalAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(horizontal | (design.verticallyCentred ? Qt::AlignVCenter : Qt::AlignTop));
    if (design.singleBorder) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
    }
    label->setAutoFillBackground(!design.transparent);
    // The system's window-text colour and the platform's default are what the palette holds.
    if (design.colour == TextColour::Custom) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         QColor(design.rgb.red, design.rgb.green, design.rgb.blue));
        label->setPalette(palette);
    }
    return label;
}

// A caption wider than its label would wrap, and the lines below the label's height would be
// lost: where the fonts at hand are wider than the designed one, the caption is narrowed, in
// the same family and size, until each of its lines fits.
void fitCaption(QLabel& label) {
    const QStringList lines = label.text().split(QLatin1Char('\n'));
    const qreal available = label.contentsRect().width();
    const auto widest = [&](const QFont& font) {
        const QFontMetricsF metrics(font, &label);
        qreal width = 0;
        for (const QString& line : lines) {
            width = std::max(width, metrics.horizontalAdvance(line));
        }
        return width;
    };
    QFont font = label.font();
    const std::optional<int> stretch = captionStretch(widest(font), available, [&](int percent) {
        QFont narrower = font;
        narrower.setStretch(percent);
        return widest(narrower);
    });
    if (stretch) {
        font.setStretch(*stretch);
        label.setFont(font);
    }
}

// One control of the window as designed.
QWidget* makeControl(QWidget& window, const ControlDesign& design) {
    QWidget* control = nullptr;
    switch (design.kind) {
    case ControlKind::PushButton:
        control = makeButton(window, design);
        break;
    case ControlKind::Label:
        control = makeLabel(window, design);
        break;
    case ControlKind::TextBox:
        control = new QLineEdit(fromAscii(design.caption), &window);
        break;
    }
    control->setObjectName(fromAscii(design.name));
    control->setGeometry(toPixels(window, design.twips));
    if (!design.font.windowDefault) {
        control->setFont(captionFont(design.font));
    }
    if (!design.toolTip.empty()) {
        control->setToolTip(fromAscii(design.toolTip));
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        fitCaption(*label);
    }
    return control;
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

// Typed characters as the file-name box receives them.
QString upperTyped(const QString& typed) {
    QString result;
    for (const char32_t codePoint : typed.toUcs4()) {
        const char32_t received = upperTypedCharacter(codePoint);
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

QtMainWindow::QtMainWindow(std::filesystem::path appFolder, QtMessageBoxes& messageBoxes,
                           QWidget* parent)
    : QWidget(parent), m_messageBoxes(messageBoxes),
      m_controller(std::move(appFolder), static_cast<Form1View&>(*this)) {
    setObjectName(QStringLiteral("Form1"));
    const WindowDesign& design = form1Design();
    setWindowTitle(fromAscii(design.fullTitle()));
    setWindowIcon(QIcon(QStringLiteral(":/adif2trovak/adif2trovak.xpm")));
    const QRect window = toPixels(*this, design.clientArea);
    move(window.topLeft());
    setFixedSize(window.size());

    // The design lists the controls in tab order; they are created in it, and the Tab key
    // follows it through those that take the focus.
    QWidget* previous = nullptr;
    for (const ControlDesign& control : design.controls) {
        QWidget* widget = makeControl(*this, control);
        if (control.takesFocus()) {
            if (previous != nullptr) {
                setTabOrder(previous, widget);
            }
            previous = widget;
        }
    }
    Command1 = findChild<QPushButton*>(QStringLiteral("Command1"));
    Label1 = findChild<QLabel*>(QStringLiteral("Label1"));
    Label2 = findChild<QLabel*>(QStringLiteral("Label2"));
    Label3 = findChild<QLabel*>(QStringLiteral("Label3"));
    Command2 = findChild<QPushButton*>(QStringLiteral("Command2"));
    Text1 = findChild<QLineEdit*>(QStringLiteral("Text1"));
    Label4 = findChild<QLabel*>(QStringLiteral("Label4"));
    Command3 = findChild<QPushButton*>(QStringLiteral("Command3"));
    findChild<QWidget*>(fromAscii(design.startFocus().name))->setFocus();
    Text1->installEventFilter(this);

    // Files dropped anywhere on the window, the file-name box included, are opened.
    setAcceptDrops(true);

    connect(Command1, &QPushButton::clicked, this, [this] { exportClick(Layout::Log1); });
    connect(Command2, &QPushButton::clicked, this, [this] { m_controller.infoClick(); });
    connect(Command3, &QPushButton::clicked, this, [this] { exportClick(Layout::Log2); });
}

void QtMainWindow::exportClick(Layout layout) {
    // While the export runs, a stop signal (a logout, Ctrl-C in the terminal that started the
    // window) waits for it to stop where its files are whole.
    const StopSignals stopSignals;
    m_controller.exportClick(layout, stopSignals.token());
}

std::optional<std::filesystem::path> QtMainWindow::fileToOpen(const QMimeData* dragged) const {
    if (dragged == nullptr || !dragged->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = dragged->urls();
    if (!m_controller.takesDropOf(static_cast<std::size_t>(urls.size())) ||
        !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    return pathOf(urls.front().toLocalFile());
}

bool QtMainWindow::handleFileDrag(QEvent* event) {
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

void QtMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!handleFileDrag(event)) {
        event->ignore();
    }
}

void QtMainWindow::dropEvent(QDropEvent* event) {
    if (!handleFileDrag(event)) {
        event->ignore();
    }
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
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

std::string QtMainWindow::fileNameText() {
    return toWindows1252(Text1->text());
}

void QtMainWindow::showFileName(const std::filesystem::path& name) {
    Text1->setText(displayName(name));
}

bool QtMainWindow::showsFileName(const std::filesystem::path& name) {
    return Text1->text() == displayName(name);
}

void QtMainWindow::setCounterCaption(std::string_view caption) {
    Label2->setText(fromWindows1252(caption));
}

void QtMainWindow::showMessage(std::string_view text, unsigned style,
                               std::optional<std::string_view> title) {
    std::optional<QString> shownTitle;
    if (title) {
        shownTitle = fromWindows1252(*title);
    }
    m_messageBoxes.show(this, fromWindows1252(text), style, shownTitle);
}

} // namespace adif2trovak
