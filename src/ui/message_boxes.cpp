#include "ui/message_boxes.hpp"

#include "run/message_style.hpp"

#include <QMessageBox>

namespace adif2trovak {

namespace {

// The icon bits of the message box flags.
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kIconQuestion = 32;

QMessageBox::Icon iconOf(unsigned style) {
    switch (style & kIconMask) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case kIconQuestion:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

void QtModalMessageBoxes::show(QWidget* parent, const QString& text, unsigned style,
                               std::optional<QString> title) {
    // Texts break their lines with CR LF; a label wants LF alone, or it shows the CR.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(iconOf(style), title.value_or(QStringLiteral("adif2trovak")), shown,
                    QMessageBox::Ok, parent);
    // Texts such as "SORRY NO <EOH> HEADER" must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace adif2trovak
