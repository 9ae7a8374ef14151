// The window program: shows Form1 and ends when it is closed.

#include "ui/form1.hpp"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("adif2trovak"));
    adif2trovak::QtMessageBoxes messageBoxes;
    // The app folder is the working directory at start.
    adif2trovak::Form1 form(std::filesystem::current_path(), messageBoxes);
    form.show();
    return QApplication::exec();
}
