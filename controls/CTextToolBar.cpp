/*
 * Builds a toolbar of text-only buttons from command ids and keeps one entry per button, pairing
 * it with the toolbar action that wraps it. LoadToolBar must run first: the other methods find
 * buttons by id in those entries and do nothing for ids they lack. Clicks come out as
 * commandTriggered with the button's id.
 */
#include "controls/CTextToolBar.h"

#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int kMinButtonWidth = 5;
constexpr int kMaxButtonWidth = 150;
constexpr int kExtraHeight = 6; // button 0 grown by 3 pixels at top and bottom
constexpr const char* kEnabledProperty = "txEnabled";
}

CTextToolBar::CTextToolBar(QWidget* parent)
    : QToolBar(parent), m_comboBox1(new CShellComboBox(this)), m_comboBox2(new CShellComboBox(this))
{
    m_comboBox1->hide();
    m_comboBox2->hide();
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void CTextToolBar::LoadToolBar(std::span<const int> ids)
{
    // Widget actions own their buttons, so deleting the actions frees the old buttons too.
    const QList<QAction*> old = actions();
    for (QAction* a : old)
        delete a;
    // The entries point at the buttons just deleted, so ids from an earlier load no longer
    // resolve.
    m_entries.clear();
    for (int id : ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setProperty("commandId", id);
        button->setProperty(kEnabledProperty, true);
        connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
        QAction* action = addWidget(button);
        m_entries.push_back({id, button, action});
    }
}

void CTextToolBar::SetButtons(std::span<const int> ids, std::span<const int> checks,
                              const QStringList& captions)
{
    m_checkIds.assign(ids.begin(), ids.end());
    m_checkStates.assign(checks.begin(), checks.end());
    // Missing check states count as unchecked: ids {5,6,7} with checks {1} store {1,0,0}, and
    // surplus checks are dropped.
    m_checkStates.resize(m_checkIds.size(), 0);

    for (Entry& e : m_entries) {
        e.button->setMinimumWidth(kMinButtonWidth);
        e.button->setMaximumWidth(kMaxButtonWidth);
    }
    for (size_t i = 0; i < m_checkIds.size(); ++i) {
        if (const Entry* e = Find(m_checkIds[i])) {
            e->button->setCheckable(true);
            e->button->setChecked(m_checkStates[i] != 0);
        }
    }
    // Captions follow entry order, which holds no separators; extra captions are ignored and later
    // buttons keep their text.
    qsizetype next = 0;
    for (Entry& e : m_entries) {
        if (next >= captions.size())
            break;
        e.button->setText(QStringLiteral(" %1 ").arg(captions[next++]));
    }
    // This is measured after the captions are set, so the first button's hint reflects its
    // caption, and every button gets that height.
    if (!m_entries.empty()) {
        const int height = m_entries.front().button->sizeHint().height() + kExtraHeight;
        for (Entry& e : m_entries)
            e.button->setFixedHeight(height);
    }
}

void CTextToolBar::SetDropDown(int id)
{
    const Entry* e = Find(id);
    // A button that already has a menu keeps it, so repeated calls add no second handler.
    if (!e || e->button->menu())
        return;
    auto* menu = new QMenu(e->button);
    // The menu is emptied before each opening and refilled by the receiver of dropDownRequested;
    // as the button's child, it goes with the button.
    connect(menu, &QMenu::aboutToShow, this, [this, id, menu] {
        menu->clear();
        emit dropDownRequested(id, menu);
    });
    e->button->setMenu(menu);
    e->button->setPopupMode(QToolButton::MenuButtonPopup);
}

int CTextToolBar::GetState(int id) const
{
    const Entry* e = Find(id);
    if (!e)
        return 0;
    // A checked, enabled, visible button gives 0x01 | 0x04 = 0x05; an unknown id gives 0.
    int state = 0;
    if (e->button->isChecked())
        state |= StateChecked;
    if (e->button->property(kEnabledProperty).toBool())
        state |= StateEnabled;
    if (!e->action->isVisible())
        state |= StateHidden;
    return state;
}

void CTextToolBar::SetState(int id, int state)
{
    const Entry* e = Find(id);
    if (!e)
        return;
    // The widget action drives its button's enabled state and reads as disabled while hidden, so the
    // enabled bit is kept beside it.
    const bool enabled = (state & StateEnabled) != 0;
    e->button->setProperty(kEnabledProperty, enabled);
    e->action->setEnabled(enabled);
    // The checked bit is ignored for buttons SetButtons did not make checkable.
    if (e->button->isCheckable())
        e->button->setChecked((state & StateChecked) != 0);
    e->action->setVisible((state & StateHidden) == 0);
}

void CTextToolBar::SetHidden(int id, bool hidden)
{
    if (const Entry* e = Find(id))
        e->action->setVisible(!hidden);
}

void CTextToolBar::SetChecked(int id, bool checked)
{
    if (const Entry* e = Find(id); e && e->button->isCheckable())
        e->button->setChecked(checked);
}

QToolButton* CTextToolBar::Button(int id) const
{
    const Entry* e = Find(id);
    return e ? e->button : nullptr;
}

std::vector<int> CTextToolBar::ButtonIds() const
{
    std::vector<int> ids;
    ids.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        ids.push_back(e.id);
    return ids;
}

const CTextToolBar::Entry* CTextToolBar::Find(int id) const
{
    // With duplicate ids only the first entry is found; the pointer lasts until the next
    // LoadToolBar.
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}
