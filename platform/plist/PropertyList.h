#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pf {

// Property lists (XML and binary) to and from Value.
//
// Kinds that a property list can hold: bool, integers, double, string, date, data, array and dictionary (string
// keys). A Value of another kind (none, the null marker, a set, an object) cannot be written and fails with
// PropertyList::errorDomain, code CannotEncode. Integers are read back as signed 64-bit values; an unsigned value
// above INT64_MAX cannot be told apart from a negative one by the library underneath, so writing one fails instead of
// coming back changed. Dates are kept to the microsecond in binary lists and to the second in XML ones, within
// about 68 years either side of 2001 (the range the library can hold); a date outside it fails to encode. A string
// holding a NUL character cannot be read back from either form and fails to encode too.
class PropertyList {
public:
    enum class Format { XML, Binary };

    enum ErrorCode : int64_t {
        CannotEncode = 1, // the value holds something a property list cannot
        CannotDecode = 2, // the bytes are not a property list
        FileReadFailed = 3,
        FileWriteFailed = 4,
    };

    static const String& errorDomain(); // "PropertyListErrorDomain"

    // Null Data (and the error) when the value cannot be encoded. Takes time linear in the value's size.
    static Data dataFromValue(const Value&, Format, ErrorRef* error = nullptr);

    // Reads either form; none (Value()) and an error when the bytes are not a property list. A list nested deeper
    // than maximumDepth is refused rather than walked. A binary list is checked on its bytes before the library
    // underneath reads it, and refused when it is nested too deeply, refers outside its object table or to a
    // container holding itself, shares containers so that it would read into far more values than its size can
    // describe, or holds a string with a NUL character (the library would abort on it).
    static Value valueFromData(const Data&, ErrorRef* error = nullptr, Format* detected = nullptr);

    // Whole-file helpers. Only a regular file of at most maximumFileSize bytes is read (anything else is
    // FileReadFailed). Writing is atomic (a temporary file beside the target, then a rename).
    static Value valueFromFile(const String& path, ErrorRef* error = nullptr, Format* detected = nullptr);
    static bool writeValueToFile(const Value&, const String& path, Format, ErrorRef* error = nullptr);

    static constexpr unsigned maximumDepth = 512;
    static constexpr uint64_t maximumFileSize = uint64_t(256) << 20;
};

// A property list parsed and read where it lies, for a reader that takes a few values out of a large list: nothing
// is converted until it is asked for. It reads and refuses exactly what PropertyList::valueFromData does, and each
// answer is the one the decoded Value would give.
class PropertyListTree {
public:
    class Node {
    public:
        Node() = default;
        bool isNone() const { return !m_node; }
        bool isArray() const;
        bool isDictionary() const;
        bool isString() const;
        // The null String when not a string, as Value::stringValue.
        String stringValue() const;
        // An array's elements in order; none when not an array.
        std::vector<Node> elements() const;
        // A dictionary's value under the key (the last one, when a key repeats: the one the decoded dictionary
        // keeps); none when absent or not a dictionary.
        Node member(std::string_view key) const;
        // The values under several keys, each as member() answers it, in one pass over the dictionary:
        // `auto [uuid, title] = entry.members("uuid", "title");`.
        template <typename... Keys> std::array<Node, sizeof...(Keys)> members(const Keys&... keys) const
        {
            static_assert(sizeof...(Keys) <= mostMembers, "look the others up in another pass");
            const std::array<std::string_view, sizeof...(Keys)> names { std::string_view(keys)... };
            std::array<Node, sizeof...(Keys)> found;
            findMembers(names.data(), found.data(), names.size());
            return found;
        }

    private:
        friend class PropertyListTree;
        static constexpr size_t mostMembers = 8;
        void findMembers(const std::string_view* keys, Node* found, size_t count) const;
        explicit Node(void* node)
            : m_node(node)
        {
        }
        void* m_node { nullptr };
    };

    // Empty, with the error valueFromData would give, when the bytes are not a property list.
    static std::optional<PropertyListTree> fromData(const Data&, ErrorRef* error = nullptr);

    Node root() const { return Node(m_root.get()); }

private:
    struct Free {
        void operator()(void*) const;
    };
    explicit PropertyListTree(void* root)
        : m_root(root)
    {
    }
    std::unique_ptr<void, Free> m_root;
};

} // namespace pf
