#pragma once
// The recent-file list of the File menu: at most 4 paths, the most recent
// first, kept in the settings under "Recent File List" as "File1" to "File4".
// Every change is written at once, so nothing is lost if the program stops.
#include <QString>
#include <QStringList>

class RecentFileList {
public:
    static constexpr int MaxEntries = 4;

    void read();                   // from the settings
    void add(const QString& path); // to the top, dropping a duplicate and the oldest
    void remove(const QString& path);
    const QStringList& entries() const { return files; }

    // Menu text of entry index (0-based): "&1 grnd.bmp"; files in the current
    // directory are shown by name, others by full path.
    QString menuText(int index) const;

private:
    void write() const;
    QStringList files;
};
