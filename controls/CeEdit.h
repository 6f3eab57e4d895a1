#pragma once

#include <QLineEdit>
#include <QPointer>

class CGrid;

// The edit box the grid opens over a cell whose editor kind is 2. It passes the keys that leave
// or commit the cell to the grid, and asks the grid to commit when it loses the focus.
class CeEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CeEdit(QWidget* parent = nullptr);

    void SetOwner(CGrid* owner) { m_pOwner = owner; }
    CGrid* Owner() const { return m_pOwner; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<CGrid> m_pOwner;
};
