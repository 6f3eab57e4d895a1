#pragma once

#include <QEvent>

// A menu or toolbar command delivered to a window as an event: what a posted WM_COMMAND is for the
// frames that pass commands on to their panes after the current message.
class CCommandEvent : public QEvent {
public:
    explicit CCommandEvent(int commandId) : QEvent(EventType()), m_id(commandId) {}
    int CommandId() const { return m_id; }
    static QEvent::Type EventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    int m_id;
};
