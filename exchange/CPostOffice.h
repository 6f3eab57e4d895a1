#pragma once

#include "exchange/CProcessEntry.h"
#include "platform/MessageBus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Delivers one registered message (an id of MessageTable) to every receiver of the programs chosen by a
// mask: bit i selects row i of ProgramTable, 15 all four, the sender included. Made as a local object
// around one or a few broadcasts: the programs it reaches are those on the bus when it was made.
class CPostOffice {
public:
    static constexpr int FlagCount = 16;

    // Over the installed bus; with none installed it reaches nobody.
    CPostOffice();
    explicit CPostOffice(MessageBus* bus);

    // Queues the message for every target and returns at once. This program's own receivers get their
    // copy after the current handler returns. `bAll` selects every program of the system on this data
    // folder, whatever its name (never foreign programs). Works from any thread.
    void PostToAll(unsigned msg, std::int32_t wParam, std::int32_t lParam, bool bAll, int mask);
    // Returns when every target's receivers have handled the message; the handlers' results are ignored.
    // A program that does not answer within the bus's bound (5 s) is skipped: the result says TimedOut.
    BusSendStatus SendToAll(unsigned msg, std::int32_t wParam, std::int32_t lParam, bool bAll, int mask);
    // As SendToAll without bAll, returning the last handler's result (none when no handler ran), e.g.
    // tqGetVersionMsg sent to tqMath alone.
    std::optional<std::int32_t> SendForResult(unsigned msg, std::int32_t wParam, std::int32_t lParam, int mask);

    const std::vector<CProcessEntry>& Processes() const { return processes_; }

private:
    struct Outcome {
        BusSendStatus status = BusSendStatus::Ok;
        std::optional<std::int32_t> last;
    };

    void SetMask(int mask);
    bool IsTarget(const CProcessEntry& entry, bool bAll, unsigned msg) const;
    Outcome SendEach(unsigned msg, std::int32_t wParam, std::int32_t lParam, bool bAll, int mask);

    MessageBus* bus_;
    std::vector<CProcessEntry> processes_;
    std::array<std::uint8_t, FlagCount> flags_{};
};
