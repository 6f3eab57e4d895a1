/*
 * Announces each item the user activates to every program, passing the chosen index; an index
 * outside the list announces nothing.
 */
#include "controls/CShellComboBox.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"

CShellComboBox::CShellComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &CShellComboBox::OnSelChange);
}

void CShellComboBox::OnSelChange(int index)
{
    if (index < 0 || index >= count())
        return;
    CPostOffice().PostToAll(tqShellComboBoxSelChanged, 1, index, false, 15);
}
