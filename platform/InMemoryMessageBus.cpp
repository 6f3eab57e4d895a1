/*
 * Runs a bus inside one process. Buses built from another share its Network and see each other as
 * peers. Post queues a message on the target, and the target's DeliverPosted runs it later. Send
 * runs the target's handlers at once on the caller's thread. Each bus's mutex_ guards its
 * handlers, queue and hung flag, and the Network mutex guards the member list.
 */
#include "platform/InMemoryMessageBus.h"

#include <algorithm>

struct InMemoryMessageBus::Network {
    std::mutex mutex;
    std::vector<InMemoryMessageBus*> members;
};

InMemoryMessageBus::InMemoryMessageBus(std::string program, std::uint32_t pid)
    : network_(std::make_shared<Network>()), program_(std::move(program)), pid_(pid),
      address_("mem:" + std::to_string(pid))
{
    // No lock is needed here, because no other bus holds this new Network yet.
    network_->members.push_back(this);
}

InMemoryMessageBus::InMemoryMessageBus(const InMemoryMessageBus& other, std::string program, std::uint32_t pid)
    : network_(other.network_), program_(std::move(program)), pid_(pid), address_("mem:" + std::to_string(pid))
{
    std::lock_guard lock(network_->mutex);
    network_->members.push_back(this);
}

InMemoryMessageBus::~InMemoryMessageBus()
{
    std::lock_guard lock(network_->mutex);
    // The Network lives on through the shared_ptr of any remaining member.
    std::erase(network_->members, this);
}

void InMemoryMessageBus::Handle(const std::string& name, Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_[name].push_back(std::move(handler));
}

std::size_t InMemoryMessageBus::DeliverPosted()
{
    std::deque<Queued> batch;
    {
        std::lock_guard lock(mutex_);
        // Handlers run without the lock. A post they make to this bus lands in the fresh queue and
        // waits for the next DeliverPosted.
        batch.swap(queue_);
    }
    for (const Queued& q : batch)
        Run(q.name, q.wParam, q.lParam);
    return batch.size();
}

std::size_t InMemoryMessageBus::PendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void InMemoryMessageBus::SetHung(bool hung)
{
    std::lock_guard lock(mutex_);
    hung_ = hung;
}

std::vector<BusPeer> InMemoryMessageBus::Peers()
{
    std::lock_guard lock(network_->mutex);
    std::vector<BusPeer> peers;
    for (const InMemoryMessageBus* m : network_->members) {
        const bool self = m == this;
        // The own entry has no address, because Find picks it by the self flag.
        peers.push_back({m->program_, m->pid_, self ? std::string() : m->address_, self});
    }
    return peers;
}

InMemoryMessageBus* InMemoryMessageBus::Find(const BusPeer& peer)
{
    if (peer.self)
        return this;
    std::lock_guard lock(network_->mutex);
    // When two members share a pid, the first one in the list is returned.
    const auto it = std::find_if(network_->members.begin(), network_->members.end(),
                                 [&](const InMemoryMessageBus* m) { return m->address_ == peer.address; });
    return it == network_->members.end() ? nullptr : *it;
}

void InMemoryMessageBus::Post(const BusPeer& peer, std::string_view name, std::int32_t wParam, std::int32_t lParam)
{
    InMemoryMessageBus* target = Find(peer);
    if (!target)
        return;  // the program has ended: a post to it is lost, as on any bus
    std::lock_guard lock(target->mutex_);
    target->queue_.push_back({std::string(name), wParam, lParam});
}

BusSendResult InMemoryMessageBus::Send(const BusPeer& peer, std::string_view name, std::int32_t wParam,
                                       std::int32_t lParam)
{
    InMemoryMessageBus* target = Find(peer);
    if (!target)
        return {BusSendStatus::Failed, std::nullopt};
    {
        std::lock_guard lock(target->mutex_);
        // The hung flag is read only before the handlers start.
        if (target->hung_)
            return {BusSendStatus::TimedOut, std::nullopt};
    }
    return {BusSendStatus::Ok, target->Run(name, wParam, lParam)};
}

std::optional<std::int32_t> InMemoryMessageBus::Run(std::string_view name, std::int32_t wParam, std::int32_t lParam)
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        const auto it = handlers_.find(name);
        if (it == handlers_.end())
            return std::nullopt;
        handlers = it->second;  // a handler may add handlers while the others run
    }
    // The reply is the last handler's result, or none when no handler is registered for the name.
    std::optional<std::int32_t> last;
    for (const Handler& h : handlers)
        last = h(wParam, lParam);
    return last;
}
