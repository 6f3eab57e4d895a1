// Input: fields separated by '\n': the interface, the member, then one argument per field, its first
// byte the type ('s' text, 'i' a decimal 32-bit number, anything else another D-Bus type) and the rest
// its value. The whole input is also parsed as a bus name of a program.
#include "exchange/MessageTable.h"
#include "platform/BusName.h"
#include "platform/BusWire.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> Fields(std::string_view input)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t nl = input.find('\n');
        fields.push_back(input.substr(0, nl));
        if (nl == std::string_view::npos)
            return fields;
        input.remove_prefix(nl + 1);
    }
}

BusWire::Value ValueOf(std::string_view field)
{
    BusWire::Value v;
    if (field.empty())
        return v;
    const std::string_view payload = field.substr(1);
    if (field[0] == 's') {
        v.type = BusWire::Value::Type::Text;
        v.text = std::string(payload);
    } else if (field[0] == 'i') {
        v.type = BusWire::Value::Type::Int32;
        std::from_chars(payload.data(), payload.data() + payload.size(), v.number);
    }
    return v;
}

bool IsShared(std::string_view name)
{
    const auto id = MessageTable::Find(name);
    return id && MessageTable::IsShared(*id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> fields = Fields(input);
    std::vector<BusWire::Value> args;
    for (std::size_t i = 2; i < fields.size(); ++i)
        args.push_back(ValueOf(fields[i]));
    const std::string_view interface = fields[0];
    const std::string_view member = fields.size() > 1 ? fields[1] : std::string_view();
    if (const auto m = BusWire::Decode(interface, member, args, IsShared)) {
        // Only the exact form gets through, and only a name of the shared table.
        const auto id = MessageTable::Find(m->name);
        if (args.size() != 3 || !id || !MessageTable::IsShared(*id) || MessageTable::NameOf(*id) != m->name ||
            m->wParam != args[1].number || m->lParam != args[2].number)
            std::abort();
    }

    const std::string prefix = BusName::FolderPrefix("/tmp");
    if (const auto parts = BusName::Parse(input, prefix)) {
        // A name that parses is the one its parts make.
        if (BusName::For("/tmp", parts->program, parts->pid) != std::string(input))
            std::abort();
    }
    return 0;
}
