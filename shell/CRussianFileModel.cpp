#include "shell/CRussianFileModel.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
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
    if (auto* details = dialog.findChild<QTreeView*>())
        FitColumns(*details);
}

// Qt sizes the detail columns for short English dates and types; these are wider. Each column
// takes the widest text it can show in the view's font: the digits of sizes and dates at their widest.
void CRussianFileModel::FitColumns(QTreeView& view)
{
    const QFontMetrics metrics(view.font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    const auto widen = [widest](QString text) {
        for (QChar& c : text)
            if (c.isDigit())
                c = widest;
        return text;
    };
    const QLocale russian;
    const QString samples[] = {
        {},
        widen(russian.formattedDataSize(1000 * 1024, 1, QLocale::DataSizeTraditionalFormat)),
        QStringLiteral("Файл jpeg"),
        widen(russian.toString(QDateTime(QDate(2000, 12, 31), QTime(23, 59)), QLocale::ShortFormat)),
    };
    // An item's text keeps the style's focus margin and a pixel clear of each side.
    const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    QHeaderView* header = view.header();
    for (int column : {kSize, kType, kModified}) {
        const int text = metrics.horizontalAdvance(samples[column]) + margins;
        header->resizeSection(column, std::max({header->sectionSize(column), text, header->sectionSizeHint(column)}));
    }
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
