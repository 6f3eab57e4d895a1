#include "shell/CRecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString kSection = QStringLiteral("Recent File List");

QString Key(int i)
{
    return kSection + QStringLiteral("/File%1").arg(i + 1);
}

bool SameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}
} // namespace

CRecentFileList::CRecentFileList(int size) : m_size(size < 0 ? 0 : size) {}

void CRecentFileList::ReadList()
{
    QSettings settings(Organization(), Application());
    m_files.clear();
    for (int i = 0; i < m_size; ++i) {
        const QString path = settings.value(Key(i)).toString();
        if (!path.isEmpty())
            m_files.append(path);
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings(Organization(), Application());
    settings.remove(kSection);
    for (int i = 0; i < m_files.size(); ++i)
        settings.setValue(Key(i), m_files[i]);
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty() || m_size == 0)
        return;
    m_files.removeIf([&](const QString& f) { return SameFile(f, path); });
    m_files.prepend(QFileInfo(path).absoluteFilePath());
    while (m_files.size() > m_size)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}
