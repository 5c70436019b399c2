/*
 * Builds a modal box from labels and an OK button in a grid, and sizes it from the metrics of its
 * own font.
 */
#include "CAboutDlg.h"

#include "CommandIds.h"
#include "ProgramIcon.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Terravox"));
    setModal(true);

    // The widgets start without a parent; adding them to the dialog's layout makes the dialog own
    // and delete them.
    auto* icon = new QLabel;
    icon->setPixmap(programIcon().pixmap(32, 32));
    auto* title = new QLabel(QStringLiteral("Terravox: imaginary planets, generated and mapped"));
    auto* version = new QLabel(versionText());
    version->setObjectName(QStringLiteral("IDC_VERSION_%1").arg(IDC_VERSION));
    auto* authors = new QLabel(QStringLiteral("Written by the Geoweave developers"));
    auto* contact = new QLabel(QStringLiteral("Questions and reports: the Geoweave project"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(title, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->addWidget(authors, 2, 1);
    layout->addWidget(contact, 3, 1);
    layout->addWidget(buttons, 4, 0, 1, 2);
    // 230 x 130 dialog units in an 8-point dialog font.
    const QFontMetrics metrics(font());
    const int unitX = metrics.averageCharWidth();
    const int unitY = metrics.height();
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the font height. With 6 and 13 pixels this gives 345 x 211. Multiplying first matters: 6 / 4
    // alone would round down to 1.
    resize(230 * unitX / 4, 130 * unitY / 8);
}

QString CAboutDlg::versionText()
{
#if defined(TERRAVOX_VERSION_MAJOR) && defined(TERRAVOX_VERSION_MINOR)
    // The minor number is padded to two digits: 1 and 5 give "Version 1.05".
    return QString::asprintf("Version %d.%02d", TERRAVOX_VERSION_MAJOR, TERRAVOX_VERSION_MINOR);
#else
    return {};
#endif
}
