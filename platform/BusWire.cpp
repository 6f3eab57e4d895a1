/*
 * Checks an arriving call against the single accepted form, in this order: interface, member,
 * argument types, and then the name.
 */
#include "platform/BusWire.h"

std::optional<BusWire::Message> BusWire::Decode(std::string_view interface, std::string_view member,
                                                std::span<const Value> args,
                                                const std::function<bool(std::string_view)>& isKnown)
{
    if (!interface.empty() && interface != Interface)
        return std::nullopt;
    if (member != PostMember && member != SendMember)
        return std::nullopt;
    if (args.size() != 3 || args[0].type != Value::Type::Text || args[1].type != Value::Type::Int32 ||
        args[2].type != Value::Type::Int32)
        return std::nullopt;
    const std::string& name = args[0].text;
    // isKnown runs only after the length check, and an empty isKnown rejects every name.
    if (name.empty() || name.size() > MaxNameLength || !isKnown || !isKnown(name))
        return std::nullopt;
    return Message{member == SendMember, name, args[1].number, args[2].number};
}
