#include "shell/CRussianFileModel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>

namespace {

// The columns of the file model.
enum Column { kName = 0, kSize = 1, kType = 2, kModified = 3 };

} // namespace

CRussianFileModel::CRussianFileModel(QObject* parent) : QIdentityProxyModel(parent) {}

void CRussianFileModel::Apply(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new CRussianFileModel(&dialog));
}

QVariant CRussianFileModel::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() == kName)
        return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    const QLocale russian;  // the programs' default: Russian
    switch (index.column()) {
    case kSize:
        return info.isDir() ? QString() : russian.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
    case kType:
        if (info.isDir())
            return QStringLiteral("Папка");
        return info.suffix().isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл %1").arg(info.suffix());
    case kModified:
        return russian.toString(info.lastModified(), QLocale::ShortFormat);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant CRussianFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QIdentityProxyModel::headerData(section, orientation, role);
    switch (section) {
    case kName: return QStringLiteral("Имя");
    case kSize: return QStringLiteral("Размер");
    case kType: return QStringLiteral("Тип");
    case kModified: return QStringLiteral("Изменён");
    default: return QIdentityProxyModel::headerData(section, orientation, role);
    }
}
