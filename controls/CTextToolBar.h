#pragma once

#include "controls/CShellComboBox.h"

#include <QStringList>
#include <QToolBar>

#include <span>
#include <vector>

class QMenu;
class QToolButton;

// A toolbar of text buttons that carry command ids. Buttons named by SetButtons are check buttons;
// the state bits keep the common-control meaning so frames can set a whole state or one bit.
class CTextToolBar : public QToolBar {
    Q_OBJECT
public:
    enum StateBits { StateChecked = 0x01, StateEnabled = 0x04, StateHidden = 0x08 };

    explicit CTextToolBar(QWidget* parent = nullptr);

    // Builds the buttons in toolbar order; an id of 0 is a separator.
    void LoadToolBar(std::span<const int> ids);
    // Check style and initial state for the given ids; captions go to the buttons in toolbar order
    // (separators skipped), each framed by one blank: "X" is shown as " X ".
    void SetButtons(std::span<const int> ids, std::span<const int> checks, const QStringList& captions);
    // A button with a drop-down arrow; dropDownRequested fills its menu before it opens.
    void SetDropDown(int id);

    int GetState(int id) const;
    void SetState(int id, int state);
    void SetHidden(int id, bool hidden);
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const { return (GetState(id) & StateChecked) != 0; }
    bool IsHidden(int id) const { return (GetState(id) & StateHidden) != 0; }

    const std::vector<int>& CheckIds() const { return m_checkIds; }
    const std::vector<int>& CheckStates() const { return m_checkStates; }
    QToolButton* Button(int id) const;
    // Command ids of the buttons in toolbar order, separators left out.
    std::vector<int> ButtonIds() const;
    // The two combo boxes a frame may place on its bar (hidden until placed).
    CShellComboBox* ComboBox1() const { return m_comboBox1; }
    CShellComboBox* ComboBox2() const { return m_comboBox2; }

signals:
    void commandTriggered(int id);
    void dropDownRequested(int id, QMenu* menu);

private:
    struct Entry {
        int id = 0;
        QToolButton* button = nullptr;
        QAction* action = nullptr; // the toolbar's action for the widget: carries visibility
    };
    const Entry* Find(int id) const;

    std::vector<Entry> m_entries;
    std::vector<int> m_checkIds;
    std::vector<int> m_checkStates;
    CShellComboBox* m_comboBox1;
    CShellComboBox* m_comboBox2;
};
