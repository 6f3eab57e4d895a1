#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One running program of the system as the bus sees it: the stand-in for a row of the process snapshot
// plus what it takes to reach the program.
struct BusPeer {
    std::string program;  // the program name it joined under ("Tellarix", "tqMath", ...)
    std::uint32_t pid = 0;
    std::string address;  // how the bus reaches it; empty for this program itself
    bool self = false;    // this very program: delivered in-process, never over the bus
};

// How a synchronous send to one program ended.
enum class BusSendStatus {
    Ok,        // the program's handlers have run
    TimedOut,  // the program did not answer within the bus's bound and was skipped
    Failed,    // the program could not be reached (it has ended, or the bus is down)
};

struct BusSendResult {
    BusSendStatus status = BusSendStatus::Failed;
    std::optional<std::int32_t> result;  // the last handler's result; none when no handler ran
};

// The carrier of the registered messages between the programs of one data folder (and inside one
// program). Each program installs one at start-up; the post office talks only to this interface.
// wParam and lParam are 32-bit signed values end to end.
class MessageBus {
public:
    virtual ~MessageBus() = default;

    // The programs that are reachable now, this program included (also when the bus is down).
    virtual std::vector<BusPeer> Peers() = 0;

    // Queues the message for the peer's receivers and returns at once; for this program itself the
    // copy is handled after the current handler returns. Safe from any thread.
    virtual void Post(const BusPeer& peer, std::string_view name, std::int32_t wParam, std::int32_t lParam) = 0;

    // Returns after the peer's receivers have handled the message (this program: called directly, on the
    // thread that owns its receivers), or after a bounded wait for another program.
    virtual BusSendResult Send(const BusPeer& peer, std::string_view name, std::int32_t wParam,
                               std::int32_t lParam) = 0;

    // Installs the program's bus (nullptr removes it); returns the one installed before.
    static MessageBus* Install(MessageBus* bus);
    static MessageBus* Installed();
};
