#pragma once

#include <QComboBox>
#include <QPointer>

class CGrid;

// The drop-down list the grid opens over a cell whose editor kind is 3. Every change of the
// choice is stored in the cell and reported to the grid at once; Esc goes back to the choice
// the cell had when the grid opened the list.
class ECComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ECComboBox(QWidget* parent = nullptr);

    void SetOwner(CGrid* owner) { m_pOwner = owner; }
    CGrid* Owner() const { return m_pOwner; }
    void SetRestoreIndex(int index) { m_nRestoreIndex = index; }
    int RestoreIndex() const { return m_nRestoreIndex; }
    bool IsDropped() const;
    void ToggleDropDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The key logic shared by the closed box and its open list; true when the key was used.
    bool HandleKey(int qtKey);
    static bool IsListKey(int qtKey);
    void Step(int delta);
    void CloseAndRestore();
    void OnIndexChanged(int index);

    QPointer<CGrid> m_pOwner;
    int m_nRestoreIndex = 0;
};
