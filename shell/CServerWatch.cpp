#include "shell/CServerWatch.h"

#include "exchange/MessageTable.h"
#include "platform/BusName.h"
#include "platform/DataFolder.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CShellPrompt.h"

#include <QDBusConnection>


CServerWatch::CServerWatch(std::function<void()> restart, QObject* parent)
    : QObject(parent), m_restart(std::move(restart))
{
    // Every answer the shell may wait for ends its wait, whoever asked.
    for (const char* done : {"tqCalcConcDoneMsg", "tqCalcOptimalConditionsDoneMsg"})
        if (const auto id = MessageTable::Find(done))
            BusReceivers::Handle(this, *id, [this, name = std::string(done)](std::int32_t, std::int32_t) {
                m_awaited.erase(name);
                return 0;
            });
    // The bus says when a name loses its owner: a program that ends, however it ends.
    QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                          this, SLOT(OnNameOwnerChanged(QString, QString, QString)));
}

void CServerWatch::Await(const std::string& done)
{
    m_awaited.insert(done);
}

void CServerWatch::OnNameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (newOwner.isEmpty())
        OnNameGone(name);
}

void CServerWatch::OnNameGone(const QString& name)
{
    const auto parts = BusName::Parse(name.toStdString(), BusName::FolderPrefix(DataFolder::Path()));
    if (!parts || QString::fromStdString(parts->program).compare(QStringLiteral("tqMath"), Qt::CaseInsensitive) != 0)
        return;
    if (m_stopped || m_awaited.empty())
        return;
    m_awaited.clear();
    emit serverGone();
    m_restart();
    CShellPrompt::ShowInstalled("Сервер вычислений завершился: ответ на запрос не получен. "
                                "Сервер вычислений запущен снова, запрос можно повторить.",
                                CShellPrompt::Icon::Error);
}
