#pragma once

#include "platform/MessageBus.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// A message bus kept in memory, for tests of the core: each object is one program on a shared network;
// posted messages wait in the program's queue until the test pumps them with DeliverPosted, which stands
// in for the program's event loop.
class InMemoryMessageBus : public MessageBus {
public:
    using Handler = std::function<std::int32_t(std::int32_t wParam, std::int32_t lParam)>;

    // A program alone on a new network.
    InMemoryMessageBus(std::string program, std::uint32_t pid);
    // A program joining the network of `other`.
    InMemoryMessageBus(const InMemoryMessageBus& other, std::string program, std::uint32_t pid);
    ~InMemoryMessageBus() override;
    InMemoryMessageBus(const InMemoryMessageBus&) = delete;
    InMemoryMessageBus& operator=(const InMemoryMessageBus&) = delete;

    // Handlers of one name run in the order they were added (a receiver's message-map entry).
    void Handle(const std::string& name, Handler handler);
    // Runs the messages queued so far, oldest first; those queued meanwhile wait. Returns how many ran.
    std::size_t DeliverPosted();
    std::size_t PendingCount() const;
    // A hung program: sends to it report TimedOut and run nothing.
    void SetHung(bool hung);

    std::vector<BusPeer> Peers() override;
    void Post(const BusPeer& peer, std::string_view name, std::int32_t wParam, std::int32_t lParam) override;
    BusSendResult Send(const BusPeer& peer, std::string_view name, std::int32_t wParam,
                       std::int32_t lParam) override;

private:
    struct Network;
    struct Queued {
        std::string name;
        std::int32_t wParam;
        std::int32_t lParam;
    };

    InMemoryMessageBus* Find(const BusPeer& peer);
    std::optional<std::int32_t> Run(std::string_view name, std::int32_t wParam, std::int32_t lParam);

    std::shared_ptr<Network> network_;
    std::string program_;
    std::uint32_t pid_;
    std::string address_;
    mutable std::mutex mutex_;  // guards the members below
    std::map<std::string, std::vector<Handler>, std::less<>> handlers_;
    std::deque<Queued> queue_;
    bool hung_ = false;
};
