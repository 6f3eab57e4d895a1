#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The message-map entries of a program: which receiver (a window or any QObject) handles which registered
// message. A receiver registers a handler for a message id of MessageTable; the entry goes away with the
// receiver. Handlers run on the GUI thread, parents before children; a receiver destroyed before its turn
// is skipped and the others still get the message.
class BusReceivers {
public:
    // Takes wParam and lParam, returns the handler's result (0 for every message but tqGetVersionMsg).
    using Handler = std::function<std::int32_t(std::int32_t wParam, std::int32_t lParam)>;

    struct Entry {
        QPointer<QObject> receiver;
        Handler handler;
    };

    // The receiver's entry for the message, replacing an earlier one of the same receiver. GUI thread.
    static void Handle(QObject* receiver, unsigned msg, Handler handler);
    static void Remove(QObject* receiver, unsigned msg);

    // The entries for the message name now. Any thread.
    static std::vector<Entry> Snapshot(std::string_view name);
    // Runs the entries whose receivers still exist, parents before children; the last handler's result,
    // none when no handler ran. GUI thread.
    static std::optional<std::int32_t> Run(std::vector<Entry> entries, std::int32_t wParam, std::int32_t lParam);

private:
    static void Forget(QObject* receiver);
};
