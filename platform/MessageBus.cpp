#include "platform/MessageBus.h"

#include <atomic>

namespace {
// Set once at start-up, read by post offices on any thread.
std::atomic<MessageBus*> installedBus{nullptr};
}

MessageBus* MessageBus::Install(MessageBus* bus)
{
    return installedBus.exchange(bus);
}

MessageBus* MessageBus::Installed()
{
    return installedBus.load();
}
