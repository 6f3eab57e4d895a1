#pragma once

#include <QComboBox>

// A combo box that tells every program of the system when the user picks another item
// (tqShellComboBoxSelChanged, wParam 1, lParam the item's index).
class CShellComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CShellComboBox(QWidget* parent = nullptr);

    // The user's choice of item `index`; nothing is announced for no item.
    void OnSelChange(int index);
};
