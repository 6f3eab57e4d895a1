#include "platform/bus/BusReceivers.h"

#include "exchange/MessageTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::vector<BusReceivers::Entry>, std::less<>> byName;
    std::set<QObject*> watched;  // receivers whose destruction we follow
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// The position of an object in its tree: the rank of its top-level ancestor, then the child index at
// every level. Sorting by it puts parents before children and siblings in creation order.
std::vector<qsizetype> TreePath(QObject* object, std::vector<QObject*>& roots)
{
    std::vector<QObject*> chain;
    for (QObject* o = object; o; o = o->parent())
        chain.push_back(o);
    std::reverse(chain.begin(), chain.end());
    auto root = std::find(roots.begin(), roots.end(), chain.front());
    if (root == roots.end())
        root = roots.insert(roots.end(), chain.front());
    std::vector<qsizetype> path{root - roots.begin()};
    for (std::size_t i = 1; i < chain.size(); ++i)
        path.push_back(chain[i - 1]->children().indexOf(chain[i]));
    return path;
}

}  // namespace

void BusReceivers::Handle(QObject* receiver, unsigned msg, Handler handler)
{
    const auto name = MessageTable::NameOf(msg);
    if (!receiver || !name || !handler)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto& entries = r.byName[std::string(*name)];
    std::erase_if(entries, [&](const Entry& e) { return e.receiver.isNull() || e.receiver == receiver; });
    entries.push_back({receiver, std::move(handler)});
    if (r.watched.insert(receiver).second)
        QObject::connect(receiver, &QObject::destroyed, &BusReceivers::Forget);
}

void BusReceivers::Remove(QObject* receiver, unsigned msg)
{
    const auto name = MessageTable::NameOf(msg);
    if (!name)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.byName.find(*name);
    if (it != r.byName.end())
        std::erase_if(it->second, [&](const Entry& e) { return e.receiver == receiver; });
}

void BusReceivers::Forget(QObject* receiver)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.watched.erase(receiver);
    for (auto& [name, entries] : r.byName)
        std::erase_if(entries, [](const Entry& e) { return e.receiver.isNull(); });
}

std::vector<BusReceivers::Entry> BusReceivers::Snapshot(std::string_view name)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.byName.find(name);
    return it == r.byName.end() ? std::vector<Entry>() : it->second;
}

std::optional<std::int32_t> BusReceivers::Run(std::vector<Entry> entries, std::int32_t wParam, std::int32_t lParam)
{
    std::erase_if(entries, [](const Entry& e) { return e.receiver.isNull(); });
    std::vector<QObject*> roots;
    std::vector<std::pair<std::vector<qsizetype>, std::size_t>> order;
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.emplace_back(TreePath(entries[i].receiver.data(), roots), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::optional<std::int32_t> last;
    for (const auto& [path, i] : order) {
        // An earlier handler may have destroyed this receiver.
        if (entries[i].receiver.isNull())
            continue;
        last = entries[i].handler(wParam, lParam);
    }
    return last;
}
