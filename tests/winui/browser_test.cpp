// The browser File > Open in Browser starts: $BROWSER's commands, the URL
// they are given, and a browser that does not start or stops at once with
// an error is reported with its reason, never as opened.
#include "BrowserPage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

class BrowserTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/tmp/terravox-page-Ab12Cd/index.html"));

    // An executable shell script in the test's folder; its path.
    QString script(const QString& name, const QByteArray& body) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body) < 0)
            return {};
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void cleanup() { qunsetenv("BROWSER"); }

    // What the browser is given and what it says when it fails.
    void reportsWhatTheBrowserDid_data()
    {
        QTest::addColumn<QByteArray>("body");     // the script
        QTest::addColumn<QString>("arguments");   // after the script's name in $BROWSER
        QTest::addColumn<QStringList>("reasons"); // each in the reason; none: opened
        QTest::newRow("opens") << QByteArray("exit 0\n") << "" << QStringList{};
        QTest::newRow("refuses as root") << QByteArray(
            "echo 'Running as root without --no-sandbox is not supported.' >&2\nexit 1\n")
                                         << ""
                                         << QStringList{"stopped with exit status 1:",
                                                "Running as root without --no-sandbox is not supported."};
        QTest::newRow("fails without a word")
            << QByteArray("exit 3\n") << "" << QStringList{"stopped with exit status 3."};
        QTest::newRow("crashes") << QByteArray("echo dying >&2\nkill -SEGV $$\n") << ""
                                 << QStringList{"crashed:", "dying"};
        QTest::newRow("an endless stream on stderr, last lines kept")
            << QByteArray("i=0\nwhile [ $i -lt 2000 ]; do echo \"line $i\" >&2; i=$((i+1)); done\nexit 2\n") << ""
            << QStringList{"line 1999"};
    }
    void reportsWhatTheBrowserDid()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, arguments);
        QFETCH(QStringList, reasons);
        const QString browser = script(QStringLiteral("browser"), body);
        QVERIFY(!browser.isEmpty());
        qputenv("BROWSER", QFile::encodeName(browser + arguments));
        const QString reason = browserOpener()(page);
        if (reasons.isEmpty())
            QVERIFY2(reason.isEmpty(), qPrintable(reason));
        for (const QString& part : reasons)
            QVERIFY2(reason.contains(part), qPrintable(reason));
        if (!reasons.isEmpty())
            QVERIFY2(reason.startsWith('"' + browser + '"'), qPrintable(reason));
        QVERIFY(reason.size() < 2500);
    }

    void aBrowserThatIsNotThereDidNotStart()
    {
        qputenv("BROWSER", QFile::encodeName(dir.filePath(QStringLiteral("no-such-browser"))));
        const QString reason = browserOpener()(page);
        QVERIFY2(reason.contains(QStringLiteral("did not start")), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("No such file")), qPrintable(reason));
    }

    // "%s" places the URL; without it the URL comes last. Each command of
    // the list is tried until one starts.
    void givesTheUrlToTheFirstBrowserThatStarts()
    {
        const QString record = script(QStringLiteral("record"), "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n");
        const QString refuse = script(QStringLiteral("refuse"), "echo 'no display' >&2\nexit 1\n");
        qputenv("BROWSER",
            QFile::encodeName(refuse + QStringLiteral(":") + record + QStringLiteral(" --new-tab %s 100%%")));
        QCOMPARE(browserOpener()(page), QString());
        QCOMPARE(readFile(QStringLiteral("args")), "--new-tab\n" + page.toEncoded() + "\n100%\n");

        qputenv("BROWSER", QFile::encodeName(record + QStringLiteral(" --new-window")));
        QCOMPARE(browserOpener()(page), QString());
        QCOMPARE(readFile(QStringLiteral("args")), "--new-window\n" + page.toEncoded() + "\n");

        // When every one fails, every reason is given.
        qputenv("BROWSER", QFile::encodeName(refuse + QStringLiteral("::") + dir.filePath(QStringLiteral("absent"))));
        const QString reason = browserOpener()(page);
        QVERIFY2(reason.contains(QStringLiteral("no display")) && reason.contains(QStringLiteral("did not start")),
            qPrintable(reason));
    }

    // A browser still running after the wait has started, and is left running.
    void aBrowserThatStaysUpHasStarted()
    {
        const QString browser = script(
            QStringLiteral("stays"), "echo $$ > \"$(dirname \"$0\")/pid\"\necho starting >&2\nexec sleep 60\n");
        qputenv("BROWSER", QFile::encodeName(browser));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(browserOpener()(page), QString());
        QVERIFY(clock.elapsed() >= BrowserStartSeconds * 1000 - 100);
        const pid_t pid = readFile(QStringLiteral("pid")).trimmed().toInt();
        QVERIFY(pid > 0);
        QCoreApplication::processEvents();
        QCOMPARE(::kill(pid, 0), 0);
        ::kill(pid, SIGTERM);
    }
};

QTEST_GUILESS_MAIN(BrowserTest)
#include "browser_test.moc"
