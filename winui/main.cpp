// Terravox: the desktop program. "Terravox" starts to an empty main window;
// "Terravox FILE.bmp" opens that bitmap. --help and --version answer on the
// terminal without opening a window, so they work without a display too (the
// build makes the manual page from them).
#include "CTerravoxApp.h"
#include "NativePath.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstring>
#include <memory>

namespace {

bool asksOnlyForText(int argc, char* argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// Qt's usual way to stay off the display: a plain core application when only
// text is wanted.
std::unique_ptr<QCoreApplication> createApplication(int& argc, char* argv[])
{
    if (asksOnlyForText(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    // Past a file-size limit a write fails with EFBIG and its command reports
    // it, instead of the signal closing every window without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<QCoreApplication> application = createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Terravox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TERRAVOX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates imaginary planets, maps them and opens, prints and "
                                                    "saves bitmap (BMP) files."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"), QStringLiteral("Bitmap file to open at start-up."), QStringLiteral("[file]"));
    // The arguments as the system gave them, less the ones Qt took, so that a
    // file name that is not UTF-8 reaches File Open intact.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(pathFromNative(QByteArrayView(argv[i])));
    // Exits with the help or version text, or with a message on an unknown option.
    parser.process(arguments);

    CTerravoxApp app;
    if (!app.InitInstance(parser.positionalArguments()))
        return 1;
    return QCoreApplication::exec();
}
