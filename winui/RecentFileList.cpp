/*
 * Edits the list in memory and mirrors it to QSettings: add and remove make the path absolute,
 * change the list, then rewrite the whole group. Call read first, since that rewrite replaces
 * whatever was stored.
 */
#include "RecentFileList.h"

#include "NativePath.h"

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
        const QVariant value = settings.value(entryKey(i));
        const QString path
            = value.typeId() == QMetaType::QByteArray ? pathFromNative(value.toByteArray()) : value.toString();
        // Gaps close up: File1 and File3 alone load as entries 0 and 1.
        if (!path.isEmpty() && !files.contains(path))
            files.append(path);
    }
}

void RecentFileList::add(const QString& path)
{
    const QString absolute = absolutePath(path);
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > MaxEntries)
        files.removeLast();
    write();
}

void RecentFileList::remove(const QString& path)
{
    files.removeAll(absolutePath(path));
    write();
}

QString RecentFileList::menuText(int index) const
{
    const QString path = files.value(index);
    const QString shown
        = QFileInfo(path).path() == absolutePath(QStringLiteral(".")) ? shownName(path) : shownPath(path);
    // The path is substituted last, so a "%1" in a file name stays as it is. Doubling & keeps it
    // from marking a shortcut key: "a&b.bmp" becomes "a&&b.bmp".
    return QStringLiteral("&%1 %2").arg(index + 1).arg(QString(shown).replace('&', "&&"));
}

void RecentFileList::write() const
{
    QSettings settings;
    // Without this, a list cut from 4 to 3 would leave the old File4 for the next read.
    settings.remove(Section);
    settings.beginGroup(Section);
    for (int i = 0; i < files.size(); ++i)
        // A name that is not UTF-8 is kept as its bytes: the settings file
        // would hold U+FFFD for them.
        settings.setValue(
            entryKey(i), hasStrayBytes(files.at(i)) ? QVariant(nativePath(files.at(i))) : QVariant(files.at(i)));
}
