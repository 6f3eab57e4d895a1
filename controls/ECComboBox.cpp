#include "controls/ECComboBox.h"

#include "controls/CGrid.h"
#include "controls/VirtualKey.h"

#include <QAbstractItemView>
#include <QKeyEvent>

ECComboBox::ECComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Keys of the open list come through the list view; this filter runs before the combo's own.
    view()->installEventFilter(this);
    connect(this, &QComboBox::currentIndexChanged, this, &ECComboBox::OnIndexChanged);
}

bool ECComboBox::IsDropped() const
{
    // The open list is the view's own top-level popup.
    return view()->window() != window() && view()->window()->isVisible();
}

void ECComboBox::ToggleDropDown()
{
    if (IsDropped())
        hidePopup();
    else
        showPopup();
}

void ECComboBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_pOwner) {
        event->ignore();
        return;
    }
    if (HandleKey(event->key())) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool ECComboBox::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (watched == view() && m_pOwner && keyEvent) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The list's own container acts on Enter and Esc already at the shortcut check.
        if (event->type() == QEvent::ShortcutOverride && IsListKey(key)) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && HandleKey(key))
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

bool ECComboBox::IsListKey(int qtKey)
{
    switch (VirtualKeyFromQt(qtKey)) {
    case VK_RETURN:
    case VK_F2:
    case VK_ESCAPE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

bool ECComboBox::HandleKey(int qtKey)
{
    CGrid* owner = m_pOwner.data();
    const int vk = VirtualKeyFromQt(qtKey);
    switch (vk) {
    case VK_RETURN:
    case VK_F2:
        ToggleDropDown();
        return true;
    case VK_ESCAPE:
        CloseAndRestore();
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        owner->HotKey(vk);
        return true;
    case VK_UP:
    case VK_DOWN:
        if (IsDropped())
            Step(vk == VK_DOWN ? 1 : -1);
        else
            owner->HotKey(vk);
        return true;
    default:
        return false;
    }
}

void ECComboBox::Step(int delta)
{
    const int index = std::clamp(currentIndex() + delta, 0, count() - 1);
    if (index == currentIndex())
        return;
    setCurrentIndex(index); // reports the choice to the grid
    view()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()));
}

void ECComboBox::CloseAndRestore()
{
    if (IsDropped())
        hidePopup();
    if (currentIndex() == m_nRestoreIndex || m_nRestoreIndex < 0 || m_nRestoreIndex >= count())
        return;
    {
        const QSignalBlocker quiet(this);
        setCurrentIndex(m_nRestoreIndex);
    }
    // The choices browsed before Esc were each stored and reported; the one restored is too,
    // so the grid and its owner end on the same choice.
    if (CGrid* owner = m_pOwner.data())
        owner->ComboSelChanged(m_nRestoreIndex, itemText(m_nRestoreIndex));
}

void ECComboBox::OnIndexChanged(int index)
{
    CGrid* owner = m_pOwner.data();
    if (!owner || index < 0 || index >= count())
        return;
    owner->ComboSelChanged(index, itemText(index));
}
