/*
 * Resolves scripted flags per target and passes their changes on to registered references. The
 * flag setters and reset() hand a change to update(), which compares each live reference's
 * effective flags before and after it, then calls flagsChanged() to queue the callback. The
 * tables, the reference list and the record share m_lock, which is not recursive, so code that
 * already holds it must use effectiveFlagsLocked() and not flagsForTarget().
 */
#include "platform/net/NetworkConditions.h"

#include "platform/net/NetworkReachability.h"

#include <utility>

namespace pf::net {

NetworkConditions& NetworkConditions::shared()
{
    static NetworkConditions conditions;
    return conditions;
}

String NetworkConditions::key(const String& target)
{
    return target.isEmpty() ? String("") : target.lowercase();
}

// The caller holds m_lock and passes a key in the form key() makes, as the lookup is exact. An
// entry without flags ends the search too, so an unreadable target does not fall back to the
// default route.
std::optional<uint32_t> NetworkConditions::effectiveFlagsLocked(const String& key) const
{
    if (auto found = m_entries.find(key); found != m_entries.end())
        return found->second.flags;
    // Goes one level deep at most, since the second call has the empty key. With only the default
    // route set to 2, "example.com" gives 2; with no entries at all it gives 0.
    if (!key.isEmpty())
        return effectiveFlagsLocked(String(""));
    return 0u;
}

template <typename Change> void NetworkConditions::update(Change&& change)
{
    std::vector<std::pair<std::shared_ptr<NetworkReachability>, uint32_t>> changed;
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_references, [](const auto& reference) { return reference.expired(); });
        std::vector<std::pair<std::shared_ptr<NetworkReachability>, std::optional<uint32_t>>> before;
        for (const auto& weak : m_references) {
            // The strong reference keeps the object alive until it is compared and called. lock()
            // can still give null if the last owner let go after the purge above.
            if (auto reference = weak.lock())
                before.emplace_back(reference, effectiveFlagsLocked(reference->target()));
        }
        // Runs under m_lock, so a change may only touch the tables directly; calling a public
        // setter from it would deadlock.
        change();
        for (auto& [reference, flags] : before) {
            std::optional<uint32_t> after = effectiveFlagsLocked(reference->target());
            // Compares optionals, so a move between unreadable and 0 counts as a change, though
            // the callback gets 0 either way.
            if (after != flags)
                changed.emplace_back(std::move(reference), after.value_or(0));
        }
    }
    // Outside the lock: a reference may be let go, and its destructor may not re-enter this lock.
    for (auto& [reference, flags] : changed)
        reference->flagsChanged(flags);
}

void NetworkConditions::setFlags(const String& target, uint32_t flags)
{
    update([&] { m_entries[key(target)] = Entry { flags }; });
}

void NetworkConditions::setUnreadable(const String& target)
{
    update([&] { m_entries[key(target)] = Entry { std::nullopt }; });
}

void NetworkConditions::clearTarget(const String& target)
{
    update([&] { m_entries.erase(key(target)); });
}

void NetworkConditions::rejectHostName(const String& hostName)
{
    std::lock_guard lock(m_lock);
    // No update() here: rejection is read when a reference is created by name and does not alter
    // the flags of existing ones.
    m_rejected.insert(key(hostName));
}

std::optional<uint32_t> NetworkConditions::flagsForTarget(const String& target) const
{
    std::lock_guard lock(m_lock);
    return effectiveFlagsLocked(key(target));
}

bool NetworkConditions::isRejected(const String& hostName) const
{
    std::lock_guard lock(m_lock);
    return m_rejected.contains(key(hostName));
}

std::vector<String> NetworkConditions::record() const
{
    std::lock_guard lock(m_lock);
    return m_record;
}

void NetworkConditions::clearRecord()
{
    std::lock_guard lock(m_lock);
    m_record.clear();
}

void NetworkConditions::note(const String& entry)
{
    std::lock_guard lock(m_lock);
    m_record.push_back(entry);
}

void NetworkConditions::registerReference(const std::shared_ptr<NetworkReachability>& reference)
{
    std::lock_guard lock(m_lock);
    // Purging here as well keeps the list from filling with dead references while no flags are
    // being set.
    std::erase_if(m_references, [](const auto& weak) { return weak.expired(); });
    m_references.push_back(reference);
}

void NetworkConditions::apply(const Dictionary& scenario)
{
    // Each setting is an update of its own, default route first. From an empty table, a default of
    // 2 and then 0 for "a.com" calls a scheduled "a.com" reference twice, with 2 and then 0.
    // Targets that the scenario does not name keep their entries.
    if (const Value* value = scenario.get("defaultRoute"); value && value->isNumber())
        setFlags(String(""), value->uint32Value());
    if (const Value* value = scenario.get("targets"); value && value->isDictionary()) {
        for (const auto& [target, flags] : value->dictionaryValue()) {
            if (flags.isNumber())
                setFlags(target, flags.uint32Value());
            else if (flags.isNull())
                setUnreadable(target);
        }
    }
    if (const Value* value = scenario.get("rejectedHostNames"); value && value->isArray()) {
        for (const Value& name : value->arrayValue()) {
            if (name.isString())
                rejectHostName(name.stringValue());
        }
    }
}

void NetworkConditions::reset()
{
    update([&] {
        m_entries.clear();
        m_rejected.clear();
    });
    // Must follow update(), as clearRecord() takes m_lock itself.
    clearRecord();
}

} // namespace pf::net
