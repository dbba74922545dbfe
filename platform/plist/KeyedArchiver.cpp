/*
 * Writes a tree of Coding objects as nested dictionaries in a binary property list and builds the
 * objects again from it. On the way out, encodeTree gives each object a fresh archiver, whose
 * collected values become that object's dictionary, marked with its class name. On the way in,
 * decodeTree looks that name up in the caller's class list and lets the factory found there read
 * from a nested unarchiver. Errors travel the other way: a nested reader's error is taken over by
 * its parent until unarchivedObject reports it.
 */
#include "platform/plist/KeyedArchiver.h"

#include "platform/plist/PropertyList.h"

#include <cstring>

namespace pf {

namespace {

    constexpr char archiverKey[] = "$archiver";
    constexpr char archiverName[] = "pf.KeyedArchiver";
    constexpr char versionKey[] = "$version";
    constexpr int64_t version = 1;
    constexpr char topKey[] = "$top";
    constexpr char classKey[] = "$class";
    constexpr char objectsKey[] = "$objects";

    // Keys of the archive's own; a class may not use them.
    bool isReservedKey(const String& key)
    {
        // Values under these keys are silently dropped on writing and count as absent on reading.
        // The other constants need no guard, as they appear only in the outermost dictionary,
        // which no class writes to.
        return key == String(classKey) || key == String(objectsKey);
    }

} // namespace

Dictionary KeyedArchiver::encodeTree(const Coding& object)
{
    KeyedArchiver archiver;
    // The object cannot overwrite its class name, since the encode methods refuse this key.
    // Nothing records which objects were visited: one that is reached twice is written twice, and
    // the objects must not form a cycle.
    archiver.m_values.set(classKey, object.archiveClassName());
    object.encodeWithCoder(archiver);
    return std::move(archiver.m_values);
}

Data KeyedArchiver::archivedData(const Coding& root, ErrorRef* error)
{
    Dictionary archive;
    archive.set(archiverKey, archiverName);
    archive.set(versionKey, version);
    archive.set(topKey, encodeTree(root));
    return PropertyList::dataFromValue(Value(std::move(archive)), PropertyList::Format::Binary, error);
}

void KeyedArchiver::encodeObject(const Coding* object, const String& key)
{
    // A null object leaves no entry, so decodeObject later returns null for it without an error.
    if (object && !isReservedKey(key))
        m_values.set(key, encodeTree(*object));
}

// Writes key -> { "$objects" -> { name -> tree } }. The inner dictionary holds nothing but
// members, so a member may even be named "$class". Null objects are left out, and an empty list
// still writes its wrapper.
void KeyedArchiver::encodeObjectDictionary(
    const std::vector<std::pair<String, const Coding*>>& objects, const String& key)
{
    if (isReservedKey(key))
        return;
    Dictionary members;
    for (auto& [name, object] : objects) {
        if (object)
            members.set(name, encodeTree(*object));
    }
    Dictionary wrapper;
    wrapper.set(objectsKey, std::move(members));
    m_values.set(key, std::move(wrapper));
}

void KeyedArchiver::encodeBytes(const void* bytes, size_t length, const String& key)
{
    if (!isReservedKey(key))
        m_values.set(key, Data(bytes, length));
}

void KeyedArchiver::encodeInt32(int32_t value, const String& key)
{
    encodeInt64(value, key);
}

void KeyedArchiver::encodeInt64(int64_t value, const String& key)
{
    // The cast settles on one integer type, whichever one int64_t stands for on the platform.
    if (!isReservedKey(key))
        m_values.set(key, static_cast<long long>(value));
}

void KeyedArchiver::encodeDouble(double value, const String& key)
{
    if (!isReservedKey(key))
        m_values.set(key, value);
}

void KeyedArchiver::encodeString(const String& value, const String& key)
{
    if (!isReservedKey(key) && !value.isNull())
        m_values.set(key, value);
}

KeyedUnarchiver::KeyedUnarchiver(const ClassList& classes, const Dictionary& values, unsigned depth)
    : m_classes(classes)
    , m_values(values)
    , m_depth(depth)
{
}

CodingRef KeyedUnarchiver::unarchivedObject(const ClassList& classes, const Data& data, ErrorRef* error)
{
    auto refuse = [&](int64_t code) -> CodingRef {
        setError(error, Error::make(KeyedArchiverErrorDomain, code));
        return nullptr;
    };
    ErrorRef plistError;
    auto archive = PropertyList::valueFromData(data, &plistError);
    // Data that yields no dictionary is reported as not an archive, whatever the parser's reason;
    // plistError is not passed on.
    if (!archive.isDictionary())
        return refuse(KeyedArchiverNotAnArchive);
    auto& root = archive.dictionaryValue();
    auto* name = root.get(archiverKey);
    auto* top = root.get(topKey);
    if (!name || name->stringValue() != String(archiverName) || !top || !top->isDictionary())
        return refuse(KeyedArchiverNotAnArchive);

    // The outermost reader has no values of its own. It is there to run decodeTree on the top
    // object and to collect the error.
    Dictionary empty;
    KeyedUnarchiver reader(classes, empty, 0);
    auto object = reader.decodeTree(*top);
    if (reader.m_error || !object) {
        setError(
            error, reader.m_error ? reader.m_error : Error::make(KeyedArchiverErrorDomain, KeyedArchiverInvalidValue));
        return nullptr;
    }
    return object;
}

CodingRef KeyedUnarchiver::decodeTree(const Value& value)
{
    // After a failure nothing more is decoded here, so a factory may go on asking for objects
    // without checking each one.
    if (m_error)
        return nullptr;
    if (!value.isDictionary()) {
        failWithError(Error::make(KeyedArchiverErrorDomain, KeyedArchiverNotAnArchive));
        return nullptr;
    }
    auto& values = value.dictionaryValue();
    auto* className = values.get(classKey);
    // The name from the data only selects among the classes the caller listed; a missing or
    // unlisted name fails before any factory runs.
    const Factory* factory = className ? m_classes.factory(className->stringValue()) : nullptr;
    if (!factory) {
        failWithError(Error::make(KeyedArchiverErrorDomain, KeyedArchiverClassNotAllowed,
            { { LocalizedDescriptionKey, className ? className->stringValue() : String("(no class)") } }));
        return nullptr;
    }
    KeyedUnarchiver nested(m_classes, values, m_depth + 1);
    auto object = (*factory)(nested);
    // An error inside the nested reader discards the object even when the factory returned one. A
    // failure three levels down thus reaches the root through three such checks.
    if (nested.m_error || !object) {
        failWithError(
            nested.m_error ? nested.m_error : Error::make(KeyedArchiverErrorDomain, KeyedArchiverInvalidValue));
        return nullptr;
    }
    return object;
}

bool KeyedUnarchiver::containsValueForKey(const String& key) const
{
    return !isReservedKey(key) && m_values.contains(key);
}

// Null means either that the key is absent, which is no error, or that decoding failed, which is
// recorded in m_error.
CodingRef KeyedUnarchiver::decodeObject(const String& key)
{
    if (!containsValueForKey(key))
        return nullptr;
    return decodeTree(m_values[key]);
}

std::vector<std::pair<String, CodingRef>> KeyedUnarchiver::decodeObjectDictionary(const String& key)
{
    std::vector<std::pair<String, CodingRef>> objects;
    if (!containsValueForKey(key))
        return objects;
    auto& wrapper = m_values[key];
    auto* members = wrapper.isDictionary() ? wrapper.dictionaryValue().get(objectsKey) : nullptr;
    if (!members || !members->isDictionary()) {
        failWithError(Error::make(KeyedArchiverErrorDomain, KeyedArchiverNotAnArchive));
        return {};
    }
    for (auto& [name, member] : members->dictionaryValue()) {
        auto object = decodeTree(member);
        // One bad member drops the whole result; decodeTree has already recorded the error.
        if (!object)
            return {};
        objects.emplace_back(name, std::move(object));
    }
    return objects;
}

Data KeyedUnarchiver::decodeBytes(const String& key) const
{
    if (!containsValueForKey(key))
        return Data();
    return m_values[key].dataValue();
}

int32_t KeyedUnarchiver::decodeInt32(const String& key) const
{
    // An absent key and a value of another type both give 0 without an error. A class that must
    // tell these from a stored 0 can ask containsValueForKey, though that does not check the type.
    return containsValueForKey(key) && m_values[key].isInteger() ? m_values[key].int32Value() : 0;
}

int64_t KeyedUnarchiver::decodeInt64(const String& key) const
{
    return containsValueForKey(key) && m_values[key].isInteger() ? m_values[key].int64Value() : 0;
}

double KeyedUnarchiver::decodeDouble(const String& key) const
{
    return containsValueForKey(key) && m_values[key].isNumber() ? m_values[key].doubleValue() : 0;
}

String KeyedUnarchiver::decodeString(const String& key) const
{
    return containsValueForKey(key) ? m_values[key].stringValue() : String();
}

void KeyedUnarchiver::failWithError(ErrorRef error)
{
    // The first error is kept, as later ones may merely follow from it. A null error still becomes
    // InvalidValue, so the failure is not lost.
    if (!m_error)
        m_error = error ? std::move(error) : Error::make(KeyedArchiverErrorDomain, KeyedArchiverInvalidValue);
}

} // namespace pf
