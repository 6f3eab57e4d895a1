/*
 * Sends numbered messages to the programs on a message bus. The constructor takes one snapshot of
 * the bus's peers, with their canonical program names. Each post or send sets the program flags
 * from a bit mask and goes over that snapshot, skipping peers IsTarget rejects. With no bus, or a
 * message MessageTable has no name for, nothing is sent.
 */
#include "exchange/CPostOffice.h"

#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"

CPostOffice::CPostOffice() : CPostOffice(MessageBus::Installed())
{
}

CPostOffice::CPostOffice(MessageBus* bus) : bus_(bus)
{
    if (!bus_)
        return;
    for (BusPeer& peer : bus_->Peers()) {
        // pid and name are read before the peer is moved into the entry.
        const std::uint32_t pid = peer.pid;
        std::string name = ProgramTable::Canonical(peer.program);
        processes_.push_back({pid, std::move(name), std::move(peer)});
    }
}

void CPostOffice::SetMask(int mask)
{
    // Bit i selects row i of the program table: mask 5 sets flags 0 and 2 and clears the rest.
    for (int i = 0; i < FlagCount; ++i)
        flags_[i] = (static_cast<unsigned>(mask) >> i) & 1u;
}

bool CPostOffice::IsTarget(const CProcessEntry& entry, bool bAll, unsigned msg) const
{
    // The server's private names never leave the program.
    if (!MessageTable::IsShared(msg) && !entry.peer.self)
        return false;
    if (bAll)
        return true;
    for (std::size_t row = 0; row < ProgramTable::Names.size(); ++row)
        if (flags_[row] && ProgramTable::Matches(row, entry.exeFile))
            return true;
    return false;
}

void CPostOffice::PostToAll(unsigned msg, std::int32_t wParam, std::int32_t lParam, bool bAll, int mask)
{
    const auto name = MessageTable::NameOf(msg);
    if (!bus_ || !name)
        return;
    SetMask(mask);
    for (const CProcessEntry& entry : processes_)
        if (IsTarget(entry, bAll, msg))
            bus_->Post(entry.peer, *name, wParam, lParam);
}

CPostOffice::Outcome CPostOffice::SendEach(unsigned msg, std::int32_t wParam, std::int32_t lParam, bool bAll,
                                           int mask)
{
    Outcome outcome;
    const auto name = MessageTable::NameOf(msg);
    if (!bus_ || !name)
        return outcome;
    SetMask(mask);
    for (const CProcessEntry& entry : processes_) {
        if (!IsTarget(entry, bAll, msg))
            continue;
        const BusSendResult r = bus_->Send(entry.peer, *name, wParam, lParam);
        // Only a nonzero result is kept, so a later zero reply does not hide an earlier answer.
        if (r.result)
            outcome.last = r.result;
        // A time-out outweighs an ended program: it is the one that cost the caller time.
        if (r.status == BusSendStatus::TimedOut ||
            (r.status == BusSendStatus::Failed && outcome.status == BusSendStatus::Ok))
            outcome.status = r.status;
    }
    return outcome;
}

BusSendStatus CPostOffice::SendToAll(unsigned msg, std::int32_t wParam, std::int32_t lParam, bool bAll, int mask)
{
    return SendEach(msg, wParam, lParam, bAll, mask).status;
}

std::optional<std::int32_t> CPostOffice::SendForResult(unsigned msg, std::int32_t wParam, std::int32_t lParam,
                                                       int mask)
{
    // Only the masked programs are asked; the answer is the last nonzero reply, and empty if no
    // reply was nonzero.
    return SendEach(msg, wParam, lParam, false, mask).last;
}
