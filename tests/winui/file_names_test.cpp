// File names that are not UTF-8: a name is any string of bytes on Linux, and
// a bitmap under such a name opens, saves, stays in the recent-file list and
// is seen to change on disk like any other.
#include "AppFixture.h"
#include "CTerravoxDoc.h"
#include "NativePath.h"
#include "RecentFileList.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The file's bytes, read by its system name; empty when it cannot be read.
QByteArray readNative(const QByteArray& name)
{
    QByteArray bytes;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool existsNative(const QByteArray& name)
{
    struct stat status { };
    return ::stat(name.constData(), &status) == 0;
}

} // namespace

class FileNamesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    // The system name of a file in the test's folder.
    QByteArray nativeIn(const QByteArray& name) const { return QFile::encodeName(dir.path()) + '/' + name; }

    // A small map under a name Qt's own file classes cannot spell.
    QByteArray writeMapNamed(const QByteArray& name) const
    {
        const QString plain = dir.filePath(QStringLiteral("plain.bmp"));
        if (!writeDesktopMap(plain, 8, 4))
            return {};
        const QByteArray target = nativeIn(name);
        if (::rename(QFile::encodeName(plain).constData(), target.constData()) != 0)
            return {};
        return target;
    }

private slots:
    void init()
    {
        clearSettings();
        Messages::install();
    }

    // Every string of bytes comes back unchanged; valid UTF-8 reads as Qt reads it.
    void namesSurviveTheTripBothWays_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ascii") << QByteArray("tmp/grnd.bmp") << true;
        QTest::newRow("two and three bytes") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC.bmp") << true;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x8C\x8D.bmp") << true;
        QTest::newRow("stray bytes") << QByteArray("a\xFF\xFE.bmp") << false;
        QTest::newRow("cut short") << QByteArray("a\xE2\x82") << false;
        QTest::newRow("lead byte then ascii") << QByteArray("\xC3(.bmp") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF.bmp") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80.bmp") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("latin-1") << QByteArray("M\xFCnchen.bmp") << false;
    }
    void namesSurviveTheTripBothWays()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const QString path = pathFromNative(bytes);
        QCOMPARE(nativePath(path), bytes);
        QCOMPARE(hasStrayBytes(path), !utf8);
        // People see U+FFFD where the stray bytes are.
        if (utf8) {
            QCOMPARE(path, QString::fromUtf8(bytes));
            QCOMPARE(shownPath(path), path);
        } else {
            QVERIFY(!hasStrayBytes(shownPath(path)));
            QVERIFY(shownPath(path).contains(QChar::ReplacementCharacter));
        }
        // A dropped file's URL names the same file.
        QCOMPARE(
            localFileOf(QUrl::fromEncoded("file:///" + bytes.toPercentEncoding("/"))), pathFromNative("/" + bytes));
    }

    void opensAndSavesAFileWhoseNameIsNotUtf8()
    {
        const QByteArray name = writeMapNamed("grnd\xFF\xFE.bmp");
        QVERIFY(!name.isEmpty());
        const QString path = pathFromNative(name);
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(path);
        QVERIFY2(document, qPrintable(Messages::texts().join('\n')));
        QVERIFY(Messages::texts().isEmpty());
        QCOMPARE(document->Dib().Width(), 8);
        QCOMPARE(nativePath(document->GetPathName()), name);
        QCOMPARE(document->GetTitle(), QStringLiteral("grnd\uFFFD\uFFFD.bmp"));
        // Opening it again finds the open document.
        QCOMPARE(fixture.application().OpenDocumentFile(path), document);

        // Saved in place and under another such name, byte for byte.
        const std::vector<std::uint8_t> bytes = document->Dib().Save();
        const QByteArray saved(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        QVERIFY(!saved.isEmpty());
        document->SetModifiedFlag();
        QVERIFY(document->DoFileSave());
        QVERIFY(!document->IsModified());
        QCOMPARE(readNative(name), saved);
        const QByteArray copy = nativeIn("copy\xE9.bmp");
        QVERIFY(document->DoSave(pathFromNative(copy)));
        QVERIFY(Messages::texts().isEmpty());
        QCOMPARE(readNative(copy), saved);
        QCOMPARE(nativePath(document->GetPathName()), copy);
        // Nothing was written under the name Qt would have made of it.
        QVERIFY(!existsNative(nativeIn("copy\xEF\xBF\xBD.bmp")));

        // A change on disk is seen.
        QVERIFY(!document->IsChangedOnDisk());
        QVERIFY(::truncate(copy.constData(), 10) == 0);
        QVERIFY(document->IsChangedOnDisk());
    }

    // The recent-file list keeps such a name as it is, across a restart.
    void recentFilesKeepTheName()
    {
        const QByteArray name = writeMapNamed("recent\xFF.bmp");
        QVERIFY(!name.isEmpty());
        const QString plain = dir.filePath(QStringLiteral("plain.bmp"));
        QVERIFY(writeDesktopMap(plain, 8, 4));
        {
            RecentFileList list;
            list.add(plain);
            list.add(pathFromNative(name));
        }
        RecentFileList list;
        list.read();
        QCOMPARE(list.entries().size(), 2);
        QCOMPARE(nativePath(list.entries()[0]), name);
        QCOMPARE(list.entries()[1], plain);
        QCOMPARE(list.menuText(0), QStringLiteral("&1 ") + shownPath(pathFromNative(name)));
        AppFixture fixture;
        QVERIFY(fixture.application().OpenDocumentFile(list.entries()[0]));
    }
};

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
