#include "app/Form1.h"
#include "app/TextFit.h"
#include "http/CurlLibrary.h"
#include "settings/ProgramHome.h"

#include <QApplication>

int main(int argc, char **argv)
{
    const CurlLibrary curl;
    QApplication app(argc, argv);
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QLatin1String(ProgramHome::DesktopId));
    // Menus and tool tips in the windows' one font.
    QApplication::setFont(TextFit::chineseFont(TextFit::WindowPixels));
    Form1 window;
    window.show();
    return app.exec();
}
