#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace pf {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can be written to a keyed archive. Reading it back goes through the factory registered for its
// archive class name in the reader's allow-list.
class Coding {
public:
    virtual ~Coding() = default;
    virtual String archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver&) const = 0;
};

using CodingRef = std::shared_ptr<Coding>;

inline constexpr char KeyedArchiverErrorDomain[] = "KeyedArchiverErrorDomain";
enum KeyedArchiverError : int64_t {
    KeyedArchiverCannotEncode = 1,
    KeyedArchiverNotAnArchive = 2, // not a property list, or not one this archiver wrote
    KeyedArchiverClassNotAllowed = 3, // an object of a class outside the allow-list
    KeyedArchiverInvalidValue = 4, // a class refused the values it read (see KeyedUnarchiver::failWithError)
};

// Writes a tree of objects, each as its class name and its keyed values, into a binary property list. An object
// reached twice is written twice; cycles are the caller's error.
class KeyedArchiver {
public:
    // Null Data (and the error) when something cannot be encoded.
    static Data archivedData(const Coding& root, ErrorRef* error = nullptr);

    void encodeObject(const Coding*, const String& key);
    // Identifier-to-object maps, in the given order.
    void encodeObjectDictionary(const std::vector<std::pair<String, const Coding*>>&, const String& key);
    void encodeBytes(const void* bytes, size_t length, const String& key);
    void encodeInt32(int32_t, const String& key);
    void encodeInt64(int64_t, const String& key);
    void encodeDouble(double, const String& key);
    void encodeString(const String&, const String& key);

private:
    KeyedArchiver() = default;
    static Dictionary encodeTree(const Coding&);

    Dictionary m_values;
};

// Reads what KeyedArchiver wrote, making objects only of the classes the caller allows. A class's factory reads its
// keys and answers the object, or null (after failWithError) when the values make no sense; one refused object
// refuses the whole archive. Nothing read from the archive is trusted: missing keys and values of the wrong kind
// read as empty or 0, and the factory checks what it needs.
class KeyedUnarchiver {
public:
    using Factory = std::function<CodingRef(KeyedUnarchiver&)>;
    class ClassList {
    public:
        ClassList& allow(const String& className, Factory factory)
        {
            m_factories[className] = std::move(factory);
            return *this;
        }
        const Factory* factory(const String& className) const
        {
            auto found = m_factories.find(className);
            return found == m_factories.end() ? nullptr : &found->second;
        }

    private:
        std::map<String, Factory> m_factories;
    };

    // Null (and the error) for bytes that are not such an archive, a class outside the list, or a refused object.
    static CodingRef unarchivedObject(const ClassList&, const Data&, ErrorRef* error = nullptr);
    template <typename T>
    static std::shared_ptr<T> unarchivedObjectOfClass(
        const ClassList& classes, const Data& data, ErrorRef* error = nullptr)
    {
        auto object = std::dynamic_pointer_cast<T>(unarchivedObject(classes, data, error));
        if (!object && error && !*error)
            *error = Error::make(KeyedArchiverErrorDomain, KeyedArchiverClassNotAllowed);
        return object;
    }

    bool containsValueForKey(const String& key) const;
    // Null when missing; a nested object outside the list, or refused, fails the whole archive.
    CodingRef decodeObject(const String& key);
    template <typename T> std::shared_ptr<T> decodeObjectOfClass(const String& key)
    {
        auto object = decodeObject(key);
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed)
            failWithError(Error::make(KeyedArchiverErrorDomain, KeyedArchiverClassNotAllowed));
        return typed;
    }
    // Empty when missing; fails the archive when any member cannot be read.
    std::vector<std::pair<String, CodingRef>> decodeObjectDictionary(const String& key);
    // Null Data when missing or not bytes.
    Data decodeBytes(const String& key) const;
    int32_t decodeInt32(const String& key) const;
    int64_t decodeInt64(const String& key) const;
    double decodeDouble(const String& key) const;
    String decodeString(const String& key) const;

    // Marks the archive as refused; the first error is the one reported.
    void failWithError(ErrorRef);
    bool hasFailed() const { return m_error != nullptr; }

private:
    KeyedUnarchiver(const ClassList&, const Dictionary& values, unsigned depth);
    CodingRef decodeTree(const Value&);

    const ClassList& m_classes;
    const Dictionary& m_values;
    unsigned m_depth;
    ErrorRef m_error;
};

} // namespace pf
