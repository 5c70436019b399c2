// The program icon comes from the PNG resources built into terravox_ui; a
// resource that is not registered or not found gives a null icon silently.
#include "CAboutDlg.h"
#include "ProgramIcon.h"

#include <QLabel>
#include <QPixmap>
#include <QtTest>

class ProgramIconTest : public QObject {
    Q_OBJECT

private slots:
    void hasEveryInstalledSize()
    {
        const QIcon icon = programIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 32, 48, 256}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QStringLiteral("size %1").arg(size)));
            const QPixmap pixmap = icon.pixmap(size, size);
            QCOMPARE(pixmap.size(), QSize(size, size));
            // The globe fills the middle; the corners stay transparent.
            const QImage image = pixmap.toImage();
            QCOMPARE(image.pixelColor(size / 2, size / 2).alpha(), 255);
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        }
    }

    void aboutBoxShowsIt()
    {
        CAboutDlg about;
        bool found = false;
        for (const QLabel* label : about.findChildren<QLabel*>())
            found = found || !label->pixmap().isNull();
        QVERIFY(found);
    }
};

QTEST_MAIN(ProgramIconTest)
#include "program_icon_test.moc"
