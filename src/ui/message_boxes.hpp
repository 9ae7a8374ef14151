#pragma once

// The modal message boxes of the window, behind an interface so that tests can answer them
// at once instead of waiting for an operator.

#include <QString>
#include <optional>

class QWidget;

namespace adif2trovak {

/// Shows modal message boxes with one OK button.
class QtMessageBoxes {
public:
    virtual ~QtMessageBoxes() = default;

    /// Shows `text` over `parent` and returns when the box is closed. `style` holds the message
    /// box flags (MB_OK alone or with MB_ICONERROR, MB_ICONWARNING or MB_ICONINFORMATION); the
    /// flags pick the icon. Without a title the box shows the program's title, "adif2trovak".
    virtual void show(QWidget* parent, const QString& text, unsigned style,
                      std::optional<QString> title) = 0;
};

/// Message boxes of the desktop: a QMessageBox each.
class QtModalMessageBoxes final : public QtMessageBoxes {
public:
    void show(QWidget* parent, const QString& text, unsigned style,
              std::optional<QString> title) override;
};

} // namespace adif2trovak
