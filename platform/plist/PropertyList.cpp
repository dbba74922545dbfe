/*
 * Turns property list bytes into Value trees or into a tree read in place, and turns Values back
 * into bytes, for memory and for whole files. Both readers go through parse(), which picks the
 * form from the first bytes, checks the structure of a binary list and only then calls libplist.
 * The decode() template then walks the nodes: with `build` it makes Values, without it the walk
 * only checks them. Encoding is left to PropertyListWriter, and a written file replaces its target
 * by a rename. Failures answer null, none or false, with the details in the optional ErrorRef.
 */
#include "platform/plist/PropertyList.h"

#include "platform/fs/WholeFileReader.h"
#include "platform/plist/BinaryListStructure.h"
#include "platform/plist/PropertyListWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace pf {

namespace {

    // plist_free releases a node with everything below it, so only the root of a tree may have
    // such an owner; the children met while walking are borrowed.
    struct NodeDeleter {
        void operator()(plist_t node) const
        {
            if (node)
                plist_free(node);
        }
    };
    using OwnedNode = std::unique_ptr<void, NodeDeleter>;

    ErrorRef makeError(PropertyList::ErrorCode code, const String& description)
    {
        return Error::make(
            PropertyList::errorDomain(), code, Dictionary { { LocalizedDescriptionKey, Value(description) } });
    }

    // Text the library holds as UTF-8. Most of it is ASCII, widened in one pass; anything else goes through the
    // full decoder.
    String stringOf(std::string_view text)
    {
        // One unit per byte is the exact size for ASCII. The first byte from 0x80 up drops this
        // buffer, and the whole text is decoded again from its start.
        std::u16string characters(text.size(), u'\0');
        for (size_t index = 0; index < text.size(); ++index) {
            // Plain char may be signed, in which case a byte such as 0xC3 would be negative and
            // pass the test below as ASCII.
            auto byte = static_cast<uint8_t>(text[index]);
            if (byte >= 0x80)
                return String::fromUTF8Lossy(text);
            characters[index] = static_cast<char16_t>(byte);
        }
        return String(std::move(characters));
    }

    // The library's copying accessor asserts on strings it decoded with an embedded NUL; read through the pointer.
    String stringOf(plist_t node)
    {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text)
            return String("");
        // Measured with strlen rather than with the library's length, so a text holding a NUL ends
        // there: the five characters a, b, NUL, c, d become "ab".
        return stringOf(std::string_view(text, std::strlen(text)));
    }

    // Whether a date within a second of the reference date lies before it. The library's accessors drop that sign, so
    // read it from the node written alone as a binary list: "bplist00", then the date's marker and big-endian double.
    bool dateIsBeforeReference(plist_t node)
    {
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(node, &bytes, &length);
        // The 17 bytes are 8 of header, 1 of marker and 8 of double. Byte 9 is the double's
        // highest, and its top bit is the sign: -0.5 starts with 0xBF, so the answer is true,
        // while 0.5 starts with 0x3F.
        bool negative = bytes && length >= 17 && static_cast<uint8_t>(bytes[8]) == 0x33
            && (static_cast<uint8_t>(bytes[9]) & 0x80);
        if (bytes)
            plist_to_bin_free(bytes);
        return negative;
    }

    // One list's dictionaries mostly repeat a handful of keys: each is decoded once per list.
    class KeyCache {
    public:
        // The answer is good only until the next call: a new entry may move the others in the
        // vector, and a key beyond the capacity overwrites m_spare. decode() passes it to the
        // dictionary before it asks for another.
        const String& key(const char* text)
        {
            std::string_view view(text ? text : "");
            for (auto& [bytes, key] : m_keys) {
                if (bytes == view)
                    return key;
            }
            // The first 32 different keys stay for the whole list. Later ones are decoded at each
            // use, which bounds the linear search above.
            if (m_keys.size() == capacity) {
                m_spare = stringOf(view);
                return m_spare;
            }
            m_keys.emplace_back(std::string(view), stringOf(view));
            return m_keys.back().second;
        }

    private:
        static constexpr size_t capacity = 32;
        std::vector<std::pair<std::string, String>> m_keys;
        String m_spare;
    };

    // One state serves a whole walk and is passed down by reference, so that separate dictionaries
    // share their decoded keys and the caller at the top can still tell a depth refusal from an
    // unreadable node.
    struct DecodeState {
        KeyCache keys;
        bool tooDeep { false }; // the walk stopped at the depth bound, not at a node it cannot read
    };

    // Without `build`, only whether the tree would decode: the same depth bound and node kinds, no values made.
    template <bool build> bool decode(plist_t node, unsigned depth, Value& out, DecodeState& state)
    {
        if (!node)
            return false;
        // The root has depth 0, so a node at depth 512 is still read and one at 513 ends the walk.
        if (depth > PropertyList::maximumDepth) {
            state.tooDeep = true;
            return false;
        }
        const auto type = plist_get_node_type(node);
        // In the check a leaf passes unless it is a bare key or of no kind, the two cases the
        // switch below refuses as well. The two places must stay in step, or fromData and
        // valueFromData would accept different lists.
        if constexpr (!build) {
            if (type != PLIST_ARRAY && type != PLIST_DICT)
                return type != PLIST_KEY && type != PLIST_NONE;
        }
        switch (type) {
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            out = Value(flag != 0);
            return true;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            // The library hands over 64 unsigned bits, read here as two's complement:
            // 0xFFFFFFFFFFFFFFFF becomes -1, and 5 stays 5.
            out = Value(static_cast<long long>(static_cast<int64_t>(number)));
            return true;
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            out = Value(number);
            return true;
        }
        case PLIST_STRING:
            out = Value(stringOf(node));
            return true;
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            // The library answers the whole seconds truncated toward zero and the fraction without its sign.
            bool negative = seconds < 0 || (seconds == 0 && micros && dateIsBeforeReference(node));
            double fraction = static_cast<double>(micros) / 1e6;
            // A date 1.25 seconds before the reference arrives as -1 and 250000, so the fraction
            // 0.25 is taken away to give -1.25; adding it would give -0.75. With 0 whole seconds
            // the sign has to come from dateIsBeforeReference.
            out = Value(Date(static_cast<double>(seconds) + (negative ? -fraction : fraction)));
            return true;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            out = Value(bytes ? Data(bytes, static_cast<size_t>(length)) : Data::empty());
            // The accessor allocates this buffer for its caller, so it is released here, after the
            // Data has been made from it. Freeing null does nothing.
            std::free(bytes);
            return true;
        }
        case PLIST_UID: {
            uint64_t number = 0;
            plist_get_uid_val(node, &number);
            // The number becomes a plain unsigned integer. Nothing in the Value marks it as a UID,
            // so writing it again gives an integer.
            out = Value(static_cast<unsigned long long>(number));
            return true;
        }
        case PLIST_ARRAY: {
            // Through the iterator: the library finds an item by index by walking the list from its start.
            Array array;
            if constexpr (build)
                array.reserve(plist_array_get_size(node));
            plist_array_iter iterator = nullptr;
            plist_array_new_iter(node, &iterator);
            if (!iterator)
                return false;
            bool ok = true;
            for (;;) {
                plist_t child = nullptr;
                plist_array_next_item(node, iterator, &child);
                if (!child)
                    break;
                // A child is decoded straight into its new slot, which cannot move meanwhile
                // because the array belongs to this call. In the check `out` only fills the
                // parameter and is never written.
                if (!decode<build>(child, depth + 1, build ? array.emplace_back() : out, state)) {
                    ok = false;
                    break;
                }
            }
            // The iterator is the caller's to free, and both the normal end and a refused child
            // leave the loop by a break that leads here.
            std::free(iterator);
            // Only a complete array reaches `out`; after a failure the elements read so far go
            // away with this call.
            if (build && ok)
                out = Value(std::move(array));
            return ok;
        }
        case PLIST_DICT: {
            Dictionary dictionary;
            if constexpr (build)
                dictionary.reserve(plist_dict_get_size(node));
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            if (!iterator)
                return false;
            bool ok = true;
            for (;;) {
                // Only a decoded dictionary needs its keys: the check leaves them where they lie.
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, iterator, build ? &key : nullptr, &child);
                // The library answers a missing child at the end of the dictionary. The key is a
                // copy made for the caller, so each way out of this turn frees it; in the check it
                // stays null, which free accepts.
                if (!child) {
                    std::free(key);
                    break;
                }
                Value element;
                if (!decode<build>(child, depth + 1, element, state)) {
                    std::free(key);
                    ok = false;
                    break;
                }
                // When a key repeats, the later value replaces the earlier one, the same answer
                // findMembers gives.
                if constexpr (build)
                    dictionary.set(state.keys.key(key), std::move(element));
                std::free(key);
            }
            std::free(iterator);
            if (build && ok)
                out = Value(std::move(dictionary));
            return ok;
        }
        case PLIST_KEY: // only ever a dictionary key, never a value
        case PLIST_NONE:
            break;
        }
        return false;
    }

    bool startsWith(const Data& data, std::string_view prefix)
    {
        // substr shortens its range to what there is, so data shorter than the prefix compares
        // unequal and is not read past its end.
        return data.view().substr(0, prefix.size()) == prefix;
    }

    // libplist's XML reader looks for the first "<" of an element anywhere; only hand it text that starts like XML.
    bool looksLikeXML(const Data& data)
    {
        std::string_view text = data.view();
        // One UTF-8 byte order mark may come first, and white space may follow it. Text that has
        // any other character before its first angle bracket is refused, as is text of white space
        // alone.
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        size_t start = text.find_first_not_of(" \t\r\n");
        return start != std::string_view::npos && text[start] == '<';
    }

    // When a reason is given its words go into the message, and errnoValue is then kept only under
    // "POSIXError"; without one, strerror supplies the words. The path follows the sentence
    // directly, so the sentence has to end with its own space.
    ErrorRef fileError(PropertyList::ErrorCode code, const char* sentence, const String& path, int errnoValue,
        const std::string& reason = {})
    {
        return Error::make(PropertyList::errorDomain(), code,
            Dictionary { { LocalizedDescriptionKey,
                             Value(String(sentence) + path + " ("
                                 + String::fromUTF8Lossy(reason.empty() ? std::strerror(errnoValue) : reason) + ")") },
                { "Path", Value(path) }, { "POSIXError", Value(errnoValue) } });
    }

    // Fills `code` and `reason` only when the read fails; the null Data is what tells
    // valueFromFile to look at them.
    Data readFile(const String& path, int& code, std::string& reason)
    {
        WholeFileReader::Result file = WholeFileReader::read(path.utf8(), PropertyList::maximumFileSize);
        if (!file.isRead()) {
            code = file.code;
            reason = file.reason();
            return Data();
        }
        return Data(std::move(file.bytes));
    }

    // A temporary file beside the target, renamed over it, so readers never see half a list.
    bool writeFileAtomically(const String& path, const Data& data, int& code)
    {
        static std::atomic<uint64_t> counter { 0 };
        // Refused before anything is created: with no directory part, the temporary file would
        // otherwise be made in the working directory.
        if (path.isEmpty()) {
            code = ENOENT;
            return false;
        }
        std::string target = path.utf8();
        auto slash = target.rfind('/');
        // The temporary file shares the target's directory because rename cannot cross file
        // systems. The process id keeps processes apart and the counter keeps threads apart: for
        // "/a/b.plist" in process 42 the first name is "/a/.plist.tmp-42-1".
        std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1))
            + ".plist.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            code = errno;
            return false;
        }
        const uint8_t* cursor = data.bytes();
        size_t left = data.size();
        bool ok = true;
        while (ok && left) {
            // write may take fewer bytes than it is offered, so the loop goes on from where it
            // stopped: if 60 of 100 bytes are taken, the cursor moves by 60 and 40 are left. A
            // call interrupted by a signal is simply made again.
            ssize_t written = ::write(fd, cursor, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                code = errno;
                ok = false;
                break;
            }
            cursor += written;
            left -= static_cast<size_t>(written);
        }
        // The descriptor is closed whatever became of the writes. Some file systems report a
        // failed write only here, so this error counts too, but it does not replace an earlier one
        // in `code`.
        if (::close(fd) && ok) {
            code = errno;
            ok = false;
        }
        if (ok && ::rename(temporary.c_str(), target.c_str())) {
            code = errno;
            ok = false;
        }
        // Whatever failed after the open, the temporary file is removed and the target keeps its
        // old contents. `code` was taken from errno before this call, which may change it.
        if (!ok)
            ::unlink(temporary.c_str());
        return ok;
    }

} // namespace

const String& PropertyList::errorDomain()
{
    static const String domain("PropertyListErrorDomain");
    return domain;
}

Data PropertyList::dataFromValue(const Value& value, Format format, ErrorRef* error)
{
    String failure;
    Data data = format == Format::Binary ? PropertyListWriter::binary(value, maximumDepth, failure)
                                         : PropertyListWriter::xml(value, maximumDepth, failure);
    // A null Data is the writer's only sign of failure; `failure` holds the words for it and is
    // not looked at otherwise.
    if (data.isNull())
        setError(error, makeError(CannotEncode, failure));
    return data;
}

namespace {

    ErrorRef decodeError(const char* reason = "The data is not a property list")
    {
        return makeError(PropertyList::CannotDecode, reason);
    }

    // The same words as a binary list refused on its bytes for its depth.
    ErrorRef decodeError(const DecodeState& state)
    {
        return state.tooDeep ? decodeError(BinaryListStructure::description(BinaryListStructure::Verdict::TooDeep))
                             : decodeError();
    }

    // The library's tree of the bytes, or none (and the error) when they are not a property list it can be
    // trusted with.
    OwnedNode parse(const Data& data, ErrorRef* error, bool& binary)
    {
        binary = false;
        // The library takes the length as 32 bits. Without this bound the cast further down would
        // cut a larger size short: 4294967296 bytes would be passed as 0.
        if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) {
            setError(error, decodeError());
            return nullptr;
        }
        binary = startsWith(data, "bplist00");
        if (!binary && !looksLikeXML(data)) {
            setError(error, decodeError());
            return nullptr;
        }
        // This has to come before plist_from_bin, which would otherwise walk the very structures
        // the check refuses. An XML list has no such step, so its depth is judged only by
        // decode(), once it is parsed.
        if (binary) {
            auto verdict = BinaryListStructure::check(data.view(), PropertyList::maximumDepth);
            if (verdict != BinaryListStructure::Verdict::Readable) {
                setError(error, decodeError(BinaryListStructure::description(verdict)));
                return nullptr;
            }
        }
        plist_t raw = nullptr;
        auto* bytes = reinterpret_cast<const char*>(data.bytes());
        auto length = static_cast<uint32_t>(data.size());
        if (binary)
            plist_from_bin(bytes, length, &raw);
        else
            plist_from_xml(bytes, length, &raw);
        // The result codes of the two calls are not used; a tree left null is what marks a failed
        // parse.
        if (!raw)
            setError(error, decodeError());
        return OwnedNode(raw);
    }

} // namespace

Value PropertyList::valueFromData(const Data& data, ErrorRef* error, Format* detected)
{
    bool binary = false;
    OwnedNode root = parse(data, error, binary);
    if (!root)
        return Value();
    Value value;
    DecodeState state;
    if (!decode<true>(root.get(), 0, value, state)) {
        setError(error, decodeError(state));
        return Value();
    }
    // Written only after the whole tree has decoded, so a caller's variable keeps its old value
    // when the read fails.
    if (detected)
        *detected = binary ? Format::Binary : Format::XML;
    return value;
}

// Lets the header keep the root as a plain pointer, without libplist's types. It frees just as the
// owner from parse() does, so fromData can move the tree from one to the other.
void PropertyListTree::Free::operator()(void* node) const
{
    NodeDeleter()(static_cast<plist_t>(node));
}

std::optional<PropertyListTree> PropertyListTree::fromData(const Data& data, ErrorRef* error)
{
    bool binary = false;
    OwnedNode root = parse(data, error, binary);
    if (!root)
        return std::nullopt;
    Value unused;
    DecodeState state;
    // The whole tree is checked once before it is handed out, so the Node methods need no depth
    // bound or error path of their own.
    if (!decode<false>(root.get(), 0, unused, state)) {
        setError(error, decodeError(state));
        return std::nullopt;
    }
    // The new object now owns the tree. Nodes are bare pointers into it and must not be used after
    // it is gone.
    return PropertyListTree(root.release());
}

bool PropertyListTree::Node::isArray() const
{
    return m_node && plist_get_node_type(static_cast<plist_t>(m_node)) == PLIST_ARRAY;
}

bool PropertyListTree::Node::isDictionary() const
{
    return m_node && plist_get_node_type(static_cast<plist_t>(m_node)) == PLIST_DICT;
}

bool PropertyListTree::Node::isString() const
{
    return m_node && plist_get_node_type(static_cast<plist_t>(m_node)) == PLIST_STRING;
}

String PropertyListTree::Node::stringValue() const
{
    return isString() ? stringOf(static_cast<plist_t>(m_node)) : String();
}

std::vector<PropertyListTree::Node> PropertyListTree::Node::elements() const
{
    std::vector<Node> elements;
    if (!isArray())
        return elements;
    auto node = static_cast<plist_t>(m_node);
    elements.reserve(plist_array_get_size(node));
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(node, &iterator);
    // fromData walked every iterator once already; one that cannot be made now answers what was reached.
    if (!iterator)
        return elements;
    for (;;) {
        plist_t child = nullptr;
        plist_array_next_item(node, iterator, &child);
        if (!child)
            break;
        elements.push_back(Node(child));
    }
    std::free(iterator);
    return elements;
}

PropertyListTree::Node PropertyListTree::Node::member(std::string_view key) const
{
    Node found;
    // A single lookup is the same pass with arrays of one, so it follows the same rules; `found`
    // stays none when the key is absent or this node is not a dictionary.
    findMembers(&key, &found, 1);
    return found;
}

void PropertyListTree::Node::findMembers(const std::string_view* keys, Node* found, size_t count) const
{
    if (!isDictionary())
        return;
    // A key is decoded up to its first NUL, so it is compared up to there too: a name holding one matches nothing.
    // The names are compared as C strings against the keys where they lie; the library's iterator would copy each.
    std::array<std::string, mostMembers> names;
    std::array<bool, mostMembers> comparable {};
    // members() already limits the number at compile time; this keeps the indexes within the two
    // arrays whoever calls.
    count = std::min(count, mostMembers);
    for (size_t index = 0; index < count; ++index) {
        comparable[index] = keys[index].find('\0') == std::string_view::npos;
        // Copied because a string_view need not end in a NUL, which the library's comparison
        // relies on.
        if (comparable[index])
            names[index] = keys[index];
    }
    auto node = static_cast<plist_t>(m_node);
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    if (!iterator)
        return;
    for (;;) {
        plist_t child = nullptr;
        plist_dict_next_item(node, iterator, nullptr, &child);
        if (!child)
            break;
        plist_t key = plist_dict_item_get_key(child);
        if (!key)
            continue;
        for (size_t index = 0; index < count; ++index) {
            // The search goes on after a match, since a later item with the same key must win: for
            // "a" holding 1 and then "a" holding 2, the second node stays in `found`.
            if (comparable[index] && plist_key_val_compare(key, names[index].c_str()) == 0)
                found[index] = Node(child);
        }
    }
    std::free(iterator);
}

Value PropertyList::valueFromFile(const String& path, ErrorRef* error, Format* detected)
{
    int code = 0;
    std::string reason;
    Data data = readFile(path, code, reason);
    if (data.isNull()) {
        setError(error, fileError(FileReadFailed, "The file could not be read: ", path, code, reason));
        return Value();
    }
    return valueFromData(data, error, detected);
}

bool PropertyList::writeValueToFile(const Value& value, const String& path, Format format, ErrorRef* error)
{
    // Encoding comes first, so a value that cannot be encoded leaves the file untouched.
    Data data = dataFromValue(value, format, error);
    if (data.isNull())
        return false;
    int code = 0;
    if (!writeFileAtomically(path, data, code)) {
        setError(error, fileError(FileWriteFailed, "The file could not be written: ", path, code));
        return false;
    }
    return true;
}

} // namespace pf
