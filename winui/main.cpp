// Terravox: the desktop program. "Terravox" starts to an empty main window;
// "Terravox FILE.bmp" opens that bitmap.
#include "CTerravoxApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CTerravoxApp app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments))
        return 1;
    return QApplication::exec();
}
