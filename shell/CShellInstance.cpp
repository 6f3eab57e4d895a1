/*
 * Lets only one shell run per data folder by way of a session-bus name. ServiceName derives the
 * name from the canonical data folder. ClaimName exports this object's scriptable slots and then
 * tries to own that name without queueing. A copy that finds the name taken calls RaiseRunning,
 * which reaches the owner's Raise slot and so emits raiseRequested there.
 */
#include "shell/CShellInstance.h"

#include "platform/DataFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// FNV-1a of the canonical folder path: the same suffix rule as the calculation server's bus name.
std::uint32_t FolderHash(const std::string& path)
{
    std::uint32_t h = 2166136261u;
    // Bytes are read as unsigned char, so path bytes above 127 are hashed as 128–255 and not
    // sign-extended.
    for (unsigned char c : path) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string CanonicalFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    // On error the path is used as given, so the comparison in ServiceName still works for a path
    // that cannot be resolved.
    auto canonical = std::filesystem::weakly_canonical(folder, ec);
    return (ec ? folder : canonical).string();
}

} // namespace

CShellInstance::CShellInstance(QObject* parent) : QObject(parent) {}

QString CShellInstance::ServiceName()
{
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the default folder is relative to the working directory.
    const auto defaultFolder = std::filesystem::path(home && *home ? home : ".") / "TellarixFiles";
    const std::string folder = CanonicalFolder(DataFolder::Path());
    if (folder == CanonicalFolder(defaultFolder))
        return QStringLiteral("org.tellarix.Tellarix");
    // The hash is zero-padded to 8 hex digits, so a hash of 0x1a2b gives the suffix "f00001a2b".
    return QStringLiteral("org.tellarix.Tellarix.f%1").arg(FolderHash(folder), 8, 16, QLatin1Char('0'));
}

CShellInstance::Claim CShellInstance::ClaimName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    // The object first, so that a copy that finds the name taken can always reach Raise.
    bus.registerObject(ObjectPath(), this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(ServiceName(), QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    // A failed registration call is treated like having no bus at all.
    if (!reply.isValid())
        return Claim::NoBus;
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::Owned;
    // A copy that lost the name stops exporting Raise, leaving the owner as the only one to answer
    // it.
    bus.unregisterObject(ObjectPath());
    return Claim::Taken;
}

bool CShellInstance::RaiseRunning()
{
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), ObjectPath(),
                                                       QStringLiteral("org.tellarix.Shell"), QStringLiteral("Raise"));
    // The call blocks for at most 5000 ms, and an error reply or a timeout gives false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void CShellInstance::Raise()
{
    emit raiseRequested();
}
