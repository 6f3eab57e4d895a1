#include "shell/CCompanionJoin.h"

#include "exchange/ProgramTable.h"
#include "platform/BusName.h"
#include "platform/DataFolder.h"
#include "platform/MessageBus.h"

#include <QDBusConnection>

#include <utility>

CCompanionJoin::CCompanionJoin(std::string program, QObject* parent)
    : QObject(parent), m_program(ProgramTable::Canonical(program))
{
    // The bus says when a name gains its owner: the companion has joined.
    QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                          this, SLOT(OnNameOwnerChanged(QString, QString, QString)));
    m_joinWait.setSingleShot(true);
    m_joinWait.setInterval(kJoinWaitMs);
    connect(&m_joinWait, &QTimer::timeout, this, [this] { GiveUp(); });
}

void CCompanionJoin::Starting()
{
    // Its join may have come before the signal was listened to.
    if (OnBus())
        return;
    m_starting = true;
    m_joinWait.start();
}

void CCompanionJoin::WhenJoined(std::function<void()> go, std::function<void()> late)
{
    if (!m_starting || OnBus()) {
        m_go = nullptr;
        m_late = nullptr;
        go();
        return;
    }
    m_go = std::move(go);
    m_late = std::move(late);
}

QString CCompanionJoin::AddressOf(std::string_view program)
{
    MessageBus* bus = MessageBus::Installed();
    if (!bus)
        return {};
    const std::string wanted = ProgramTable::Canonical(program);
    for (const BusPeer& peer : bus->Peers())
        if (!peer.self && ProgramTable::Canonical(peer.program) == wanted)
            return QString::fromStdString(peer.address);
    return {};
}

bool CCompanionJoin::OnBus() const
{
    return !AddressOf(m_program).isEmpty();
}

void CCompanionJoin::OnNameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    OnNameChanged(name, !newOwner.isEmpty());
}

void CCompanionJoin::OnNameChanged(const QString& name, bool joined)
{
    const auto parts = BusName::Parse(name.toStdString(), BusName::FolderPrefix(DataFolder::Path()));
    if (!parts || ProgramTable::Canonical(parts->program) != m_program)
        return;
    if (joined)
        Joined();
    else
        emit left();
}

void CCompanionJoin::Joined()
{
    m_starting = false;
    m_joinWait.stop();
    m_late = nullptr;
    if (const std::function<void()> go = std::exchange(m_go, nullptr))
        go();
}

void CCompanionJoin::GiveUp()
{
    m_starting = false;
    m_go = nullptr;
    if (const std::function<void()> late = std::exchange(m_late, nullptr))
        late();
}
