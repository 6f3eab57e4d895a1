#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The wire form of a registered message on the session bus: a call of Post or Send on the object "/"
// of interface org.tellarix.Bus with three arguments, the message name (string) and wParam and lParam
// (32-bit signed). Everything that arrives is untrusted: the decoder accepts exactly that form.
class BusWire {
public:
    static constexpr std::string_view Interface = "org.tellarix.Bus";
    static constexpr std::string_view ObjectPath = "/";
    static constexpr std::string_view PostMember = "Post";  // no reply
    static constexpr std::string_view SendMember = "Send";  // reply: handled (bool), last result (int32)
    static constexpr std::size_t MaxNameLength = 64;

    // One received argument, reduced to what the decoder distinguishes.
    struct Value {
        enum class Type { Text, Int32, Other } type = Type::Other;
        std::string text;
        std::int32_t number = 0;
    };

    struct Message {
        bool send = false;  // Send (a reply is awaited) or Post
        std::string name;
        std::int32_t wParam = 0;
        std::int32_t lParam = 0;
    };

    // The message, or none for another interface or member, a wrong argument count or type, or a name
    // that `isKnown` rejects. An empty interface is allowed, as D-Bus allows it.
    static std::optional<Message> Decode(std::string_view interface, std::string_view member,
                                         std::span<const Value> args,
                                         const std::function<bool(std::string_view)>& isKnown);
};
