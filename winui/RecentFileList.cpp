/*
 * Keeps the paths in memory and mirrors them in the settings. add and remove change the list and
 * then store all of it again through write, so read must come first or the stored entries are
 * lost.
 */
#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString Section = QStringLiteral("Recent File List");
QString entryKey(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}
} // namespace

void RecentFileList::read()
{
    files.clear();
    QSettings settings;
    settings.beginGroup(Section);
    for (int i = 0; i < MaxEntries; ++i) {
        const QString path = settings.value(entryKey(i)).toString();
        // Gaps close up: if only File1 and File3 are stored, the list has two entries.
        if (!path.isEmpty() && !files.contains(path))
            files.append(path);
    }
}

void RecentFileList::add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > MaxEntries)
        files.removeLast();
    write();
}

void RecentFileList::remove(const QString& path)
{
    files.removeAll(QFileInfo(path).absoluteFilePath());
    write();
}

QString RecentFileList::menuText(int index) const
{
    const QFileInfo file(files.value(index));
    const QString shown = file.absolutePath() == QDir::currentPath()
        ? file.fileName()
        : QDir::toNativeSeparators(file.absoluteFilePath());
    // A menu takes a single & as a shortcut mark, so R&D.bmp is written as R&&D.bmp.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(QString(shown).replace('&', "&&"));
}

void RecentFileList::write() const
{
    QSettings settings;
    // Clears old keys first; after a removal from four entries, File4 would otherwise stay behind.
    settings.remove(Section);
    settings.beginGroup(Section);
    for (int i = 0; i < files.size(); ++i)
        settings.setValue(entryKey(i), files.at(i));
}
