#pragma once

#include <QIdentityProxyModel>

class QFileDialog;
class QTreeView;

// The file dialog's listing as the operator reads it: sizes, types, dates and column headings in
// Russian. Qt's file model writes sizes and dates in the system locale and its types in English
// ("Folder", "txt File") whatever the translation installed.
class CRussianFileModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit CRussianFileModel(QObject* parent = nullptr);

    // Gives dialog (Qt's own, not the desktop's) this listing.
    static void Apply(QFileDialog& dialog);

    // Widens the detail view's size, type and date columns to their widest Russian texts.
    static void FitColumns(QTreeView& view);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};
