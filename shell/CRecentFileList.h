#pragma once

#include <QString>
#include <QStringList>

// The list of recently used files, most recent first, kept in the program's settings under
// "Local AppWizard-Generated Applications" / "Tellarix", section "Recent File List", keys File1 ...
class CRecentFileList {
public:
    static constexpr int kDefaultSize = 4;

    explicit CRecentFileList(int size = kDefaultSize);

    void ReadList();
    void WriteList() const;
    // Puts the path first; an entry for the same file moves up; the oldest falls off a full list.
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }
    int GetSize() const { return m_size; }

    static QString Organization() { return QStringLiteral("Local AppWizard-Generated Applications"); }
    static QString Application() { return QStringLiteral("Tellarix"); }

private:
    int m_size;
    QStringList m_files;
};
