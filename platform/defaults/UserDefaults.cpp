/*
 * Keeps settings in property list files, with registered defaults held in memory behind the stored
 * values. A process-wide registry hands out one object per file path, so callers of the same suite
 * share its values and its lock. Typed readers go through objectForKey and typed setters through
 * store, which checks the value, writes the whole file and posts a notification if the visible
 * value changed. Methods ending in Locked need m_lock held by the caller, and notifications go out
 * after it is released, so observers may use the defaults again.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/foundation/ProcessInfo.h"
#include "platform/fs/Bundle.h"
#include "platform/fs/FileManager.h"
#include "platform/fs/StandardFolders.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/plist/PropertyList.h"

#include <map>

namespace pf {

namespace {

    // The lock guards both the map and the standard pointer. The map holds strong references, so a
    // suite lives on until resetAll even when no caller keeps it.
    struct Registry {
        std::mutex lock;
        std::map<String, std::shared_ptr<UserDefaults>> suites; // by file path
        std::shared_ptr<UserDefaults> standard;
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }

    // Tells whether a value can be stored in a property list, going through arrays and
    // dictionaries to the leaves. The depth limit bounds the recursion: the outermost value has
    // depth 0, and anything deeper than maximumDepth is refused.
    bool isPropertyListValue(const Value& value, unsigned depth = 0)
    {
        if (depth > PropertyList::maximumDepth)
            return false;
        switch (value.kind()) {
        case Value::Kind::Bool:
        case Value::Kind::Int64:
        case Value::Kind::Double:
        case Value::Kind::String:
        case Value::Kind::Date:
        case Value::Kind::Data:
            return true;
        case Value::Kind::UInt64:
            // Integers are limited to the signed 64-bit range: 9223372036854775807 passes, one
            // more is refused.
            return value.uint64Value() <= static_cast<uint64_t>(INT64_MAX);
        case Value::Kind::Array:
            for (const Value& element : value.arrayValue()) {
                if (!isPropertyListValue(element, depth + 1))
                    return false;
            }
            return true;
        case Value::Kind::Dictionary:
            for (const auto& entry : value.dictionaryValue()) {
                if (!isPropertyListValue(entry.second, depth + 1))
                    return false;
            }
            return true;
        default:
            return false;
        }
    }

    // The suite name becomes a file name: keep it to one path component.
    String fileNameFor(const String& name)
    {
        // "a/b" becomes "a_b.plist", while an empty name, "." and ".." become "_.plist".
        String safe = name.replacing("/", "_");
        if (safe.isEmpty() || safe == String(".") || safe == String(".."))
            safe = "_";
        return safe + ".plist";
    }

    Dictionary merged(const Dictionary& registered, const Dictionary& values)
    {
        // Stored values are added last, so they win over registered ones with the same key.
        Dictionary all = registered;
        all.addEntries(values);
        return all;
    }

} // namespace

UserDefaults::UserDefaults(const String& name, const String& path)
    : m_name(name)
    , m_path(path)
{
    std::lock_guard lock(m_lock);
    loadLocked();
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const String& name, const String& folder)
{
    String path = folder.appendingPathComponent(fileNameFor(name));
    auto& shared = registry();
    std::lock_guard lock(shared.lock);
    // Looked up and filled under one lock, so two threads asking for the same path can't end up
    // with two objects writing one file. The file is read here too, in the constructor.
    auto& slot = shared.suites[path];
    if (!slot)
        slot = std::make_shared<UserDefaults>(name, path);
    return slot;
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    {
        // The lock is held only for this first look, because suite takes the same non-recursive
        // mutex further down.
        auto& shared = registry();
        std::lock_guard lock(shared.lock);
        if (shared.standard)
            return shared.standard;
    }
    // The name is the bundle identifier, else the bundle's name, else the process name.
    auto bundle = Bundle::mainBundle();
    String name = bundle->bundleIdentifier();
    if (name.isEmpty())
        name = bundle->bundleName();
    if (name.isEmpty())
        name = ProcessInfo::processInfo().processName();
    auto defaults = suite(name, StandardFolders::preferences());
    auto& shared = registry();
    std::lock_guard lock(shared.lock);
    // Another thread may have got here first while the lock was free; its object is kept, so
    // everyone gets the same one.
    if (!shared.standard)
        shared.standard = defaults;
    return shared.standard;
}

// Forgets the objects but leaves their files. Whoever still holds an old object keeps it, while
// the next request makes a new one from the file.
void UserDefaults::resetAll()
{
    auto& shared = registry();
    std::lock_guard lock(shared.lock);
    shared.suites.clear();
    shared.standard = nullptr;
}

void UserDefaults::loadLocked()
{
    if (!FileManager::defaultManager().fileExists(m_path)) {
        m_values = Dictionary();
        return;
    }
    Value contents = PropertyList::valueFromFile(m_path);
    // A damaged file reads as empty; it is replaced on the next write.
    m_values = contents.isDictionary() ? contents.dictionaryValue() : Dictionary();
}

bool UserDefaults::writeLocked()
{
    String folder = m_path.deletingLastPathComponent();
    if (!folder.isEmpty() && !FileManager::defaultManager().isDirectory(folder))
        FileManager::defaultManager().createDirectory(folder, true);
    // A failed write leaves the values in memory and marks them dirty, which synchronize uses to
    // try again.
    m_dirty = !PropertyList::writeValueToFile(Value(m_values), m_path, PropertyList::Format::Binary);
    return !m_dirty;
}

// Call it without m_lock: an observer that reads a key on this thread would otherwise deadlock.
// The object must be owned by a shared pointer, so the constructor can't post.
void UserDefaults::postChange()
{
    NotificationCenter::defaultCenter()->post(didChangeNotification, shared_from_this());
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    bool changed = false;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, value] : defaults) {
            // A stored value hides the registered one, so a new default for this key changes
            // nothing a reader sees.
            if (m_values.contains(key))
                continue;
            const Value* old = m_registered.get(key);
            // The kinds are compared as well, since true and 1 can compare equal and yet read
            // differently, for example through stringForKey.
            if (!old || *old != value || old->kind() != value.kind())
                changed = true;
        }
        m_registered.addEntries(defaults);
    }
    if (changed)
        postChange();
}

Value UserDefaults::objectForKey(const String& key) const
{
    std::lock_guard lock(m_lock);
    // The stored value comes first, then the registered default, then an empty value.
    if (const Value* value = m_values.get(key))
        return *value;
    if (const Value* value = m_registered.get(key))
        return *value;
    return Value();
}

String UserDefaults::stringForKey(const String& key) const
{
    Value value = objectForKey(key);
    if (value.isString())
        return value.stringValue();
    // A number reads as its text, but a boolean gives a null string although it may count as a
    // number.
    if (value.isNumber() && !value.isBool())
        return value.description();
    return String();
}

bool UserDefaults::boolForKey(const String& key) const
{
    // Text is parsed by the string's own rules, so a setting stored as a string can still be read
    // as a boolean; the integer and double readers do likewise.
    Value value = objectForKey(key);
    if (value.isString())
        return value.stringValue().boolValue();
    return value.boolValue();
}

int64_t UserDefaults::integerForKey(const String& key) const
{
    Value value = objectForKey(key);
    if (value.isString())
        return value.stringValue().longLongValue();
    return value.int64Value();
}

double UserDefaults::doubleForKey(const String& key) const
{
    Value value = objectForKey(key);
    if (value.isString())
        return value.stringValue().doubleValue();
    return value.doubleValue();
}

std::optional<Date> UserDefaults::dateForKey(const String& key) const
{
    Value value = objectForKey(key);
    if (!value.isDate())
        return std::nullopt;
    return value.dateValue();
}

Data UserDefaults::dataForKey(const String& key) const
{
    return objectForKey(key).dataValue();
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const String& key) const
{
    Value value = objectForKey(key);
    if (!value.isDictionary())
        return std::nullopt;
    return value.dictionaryValue();
}

std::optional<Array> UserDefaults::arrayForKey(const String& key) const
{
    Value value = objectForKey(key);
    if (!value.isArray())
        return std::nullopt;
    return value.arrayValue();
}

// Each setter and removeObject end here; an empty value asks for removal. Returns false for a null
// key, for a value a property list can't hold, or when the file can't be written.
bool UserDefaults::store(const String& key, const Value& value)
{
    if (key.isNull() || (!value.isNone() && !isPropertyListValue(value)))
        return false;
    bool changed;
    bool written = true;
    {
        std::lock_guard lock(m_lock);
        const Value* current = m_values.get(key);
        if (!current)
            current = m_registered.get(key);
        // Copied, because the pointer leads into a dictionary that is about to be changed.
        Value before = current ? *current : Value();
        // A value of another kind is a change even where numbers compare equal (true and 1).
        bool samePersisted = value.isNone()
            ? !m_values.contains(key)
            : (m_values.get(key) && *m_values.get(key) == value && m_values.get(key)->kind() == value.kind());
        // Nothing to store or remove, so neither a write nor a notification follows.
        if (samePersisted)
            return true;
        m_values.set(key, value);
        const Value* now = m_values.get(key);
        if (!now)
            now = m_registered.get(key);
        Value after = now ? *now : Value();
        // Compares what readers see, not what is stored. With a registered 5, storing 5 writes the
        // file but notifies nobody; removing a stored 3 brings the 5 back and does notify.
        changed = before != after || before.kind() != after.kind();
        written = writeLocked();
    }
    if (changed)
        postChange();
    return written;
}

bool UserDefaults::setObject(const Value& value, const String& key)
{
    return store(key, value);
}

void UserDefaults::setString(const String& value, const String& key)
{
    store(key, Value(value));
}

void UserDefaults::setBool(bool value, const String& key)
{
    store(key, Value(value));
}

void UserDefaults::setInteger(int64_t value, const String& key)
{
    store(key, Value(static_cast<long long>(value)));
}

void UserDefaults::setDouble(double value, const String& key)
{
    store(key, Value(value));
}

void UserDefaults::removeObject(const String& key)
{
    // Only the stored value goes; a registered default for the key shows through again.
    store(key, Value());
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_lock);
    return merged(m_registered, m_values);
}

Dictionary UserDefaults::persistentDomain() const
{
    std::lock_guard lock(m_lock);
    return m_values;
}

bool UserDefaults::synchronize()
{
    bool changed;
    bool ok = true;
    {
        std::lock_guard lock(m_lock);
        Dictionary before = merged(m_registered, m_values);
        // A write that failed earlier is tried again before the file is read back.
        if (m_dirty)
            ok = writeLocked();
        // Read back only when nothing is left unsaved: after another failed write, loading the
        // file would throw away the values that exist only in memory.
        if (ok)
            loadLocked();
        // Registered defaults are part of both sides, so a key that left the file counts as a
        // change only if its default differs from the old value.
        changed = before != merged(m_registered, m_values);
    }
    if (changed)
        postChange();
    return ok;
}

} // namespace pf
