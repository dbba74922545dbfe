#include "platform/plist/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <plist/plist.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace pf {

namespace {

    struct NodeDeleter {
        void operator()(plist_t node) const
        {
            if (node)
                plist_free(node);
        }
    };
    using Node = std::unique_ptr<void, NodeDeleter>;

    ErrorRef makeError(PropertyList::ErrorCode code, const String& description)
    {
        return Error::make(
            PropertyList::errorDomain(), code, Dictionary { { LocalizedDescriptionKey, Value(description) } });
    }

    // libplist keeps a date as seconds and microseconds in 32-bit fields.
    constexpr double earliestDate = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double latestDate = static_cast<double>(std::numeric_limits<int32_t>::max());

    Node encode(const Value& value, unsigned depth, String& failure)
    {
        if (depth > PropertyList::maximumDepth) {
            failure = "The value is nested too deeply";
            return nullptr;
        }
        switch (value.kind()) {
        case Value::Kind::Bool:
            return Node(plist_new_bool(value.boolValue() ? 1 : 0));
        case Value::Kind::Int64:
            return Node(plist_new_uint(static_cast<uint64_t>(value.int64Value())));
        case Value::Kind::UInt64: {
            uint64_t number = value.uint64Value();
            if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                failure = "An unsigned integer above the signed 64-bit range cannot be kept in a property list";
                return nullptr;
            }
            return Node(plist_new_uint(number));
        }
        case Value::Kind::Double:
            return Node(plist_new_real(value.doubleValue()));
        case Value::Kind::String:
            return Node(plist_new_string(value.stringValue().utf8().c_str()));
        case Value::Kind::Date: {
            double time = value.dateValue().timeIntervalSinceReferenceDate();
            double seconds = std::floor(time);
            if (!std::isfinite(time) || seconds < earliestDate || seconds > latestDate) {
                failure = "The date lies outside the range a property list can hold";
                return nullptr;
            }
            auto micros = static_cast<int32_t>(std::clamp(std::round((time - seconds) * 1e6), 0.0, 999999.0));
            return Node(plist_new_date(static_cast<int32_t>(seconds), micros));
        }
        case Value::Kind::Data: {
            const Data& data = value.dataValue();
            return Node(plist_new_data(reinterpret_cast<const char*>(data.bytes()), data.size()));
        }
        case Value::Kind::Array: {
            Node array(plist_new_array());
            for (const Value& element : value.arrayValue()) {
                Node child = encode(element, depth + 1, failure);
                if (!child)
                    return nullptr;
                plist_array_append_item(array.get(), child.release());
            }
            return array;
        }
        case Value::Kind::Dictionary: {
            Node dictionary(plist_new_dict());
            for (const auto& [key, element] : value.dictionaryValue()) {
                Node child = encode(element, depth + 1, failure);
                if (!child)
                    return nullptr;
                plist_dict_set_item(dictionary.get(), key.utf8().c_str(), child.release());
            }
            return dictionary;
        }
        case Value::Kind::None:
        case Value::Kind::Null:
        case Value::Kind::Set:
        case Value::Kind::Object:
            break;
        }
        failure = String("A property list cannot hold a value of kind ") + Value::kindName(value.kind());
        return nullptr;
    }

    // The library's copying accessor asserts on strings it decoded with an embedded NUL; read through the pointer.
    String stringOf(plist_t node)
    {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text)
            return String("");
        return String::fromUTF8Lossy(std::string_view(text, std::strlen(text)));
    }

    // Whether a date within a second of the reference date lies before it. The library's accessors drop that sign, so
    // read it from the node written alone as a binary list: "bplist00", then the date's marker and big-endian double.
    bool dateIsBeforeReference(plist_t node)
    {
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(node, &bytes, &length);
        bool negative = bytes && length >= 17 && static_cast<uint8_t>(bytes[8]) == 0x33
            && (static_cast<uint8_t>(bytes[9]) & 0x80);
        if (bytes)
            plist_to_bin_free(bytes);
        return negative;
    }

    bool decode(plist_t node, unsigned depth, Value& out)
    {
        if (!node || depth > PropertyList::maximumDepth)
            return false;
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            out = Value(flag != 0);
            return true;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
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
            out = Value(Date(static_cast<double>(seconds) + (negative ? -fraction : fraction)));
            return true;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            out = Value(bytes ? Data(bytes, static_cast<size_t>(length)) : Data::empty());
            std::free(bytes);
            return true;
        }
        case PLIST_UID: {
            uint64_t number = 0;
            plist_get_uid_val(node, &number);
            out = Value(static_cast<unsigned long long>(number));
            return true;
        }
        case PLIST_ARRAY: {
            Array array;
            uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (uint32_t index = 0; index < count; ++index) {
                Value element;
                if (!decode(plist_array_get_item(node, index), depth + 1, element))
                    return false;
                array.push_back(std::move(element));
            }
            out = Value(std::move(array));
            return true;
        }
        case PLIST_DICT: {
            Dictionary dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            if (!iterator)
                return false;
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, iterator, &key, &child);
                if (!child) {
                    std::free(key);
                    break;
                }
                Value element;
                if (!decode(child, depth + 1, element)) {
                    std::free(key);
                    ok = false;
                    break;
                }
                dictionary.set(String::fromUTF8Lossy(key ? key : ""), std::move(element));
                std::free(key);
            }
            std::free(iterator);
            if (ok)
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
        return data.view().substr(0, prefix.size()) == prefix;
    }

    // libplist's XML reader looks for the first "<" of an element anywhere; only hand it text that starts like XML.
    bool looksLikeXML(const Data& data)
    {
        std::string_view text = data.view();
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        size_t start = text.find_first_not_of(" \t\r\n");
        return start != std::string_view::npos && text[start] == '<';
    }

    ErrorRef fileError(PropertyList::ErrorCode code, const char* sentence, const String& path, int errnoValue)
    {
        return Error::make(PropertyList::errorDomain(), code,
            Dictionary {
                { LocalizedDescriptionKey, Value(String(sentence) + path + " (" + std::strerror(errnoValue) + ")") },
                { "Path", Value(path) }, { "POSIXError", Value(errnoValue) } });
    }

    Data readFile(const String& path, int& code)
    {
        int fd = path.isEmpty() ? -1 : ::open(path.utf8().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            code = path.isEmpty() ? ENOENT : errno;
            return Data();
        }
        std::vector<uint8_t> bytes;
        uint8_t buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                code = errno;
                ::close(fd);
                return Data();
            }
            if (!got)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        ::close(fd);
        return Data(std::move(bytes));
    }

    // A temporary file beside the target, renamed over it, so readers never see half a list.
    bool writeFileAtomically(const String& path, const Data& data, int& code)
    {
        static std::atomic<uint64_t> counter { 0 };
        if (path.isEmpty()) {
            code = ENOENT;
            return false;
        }
        std::string target = path.utf8();
        auto slash = target.rfind('/');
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
        if (::close(fd) && ok) {
            code = errno;
            ok = false;
        }
        if (ok && ::rename(temporary.c_str(), target.c_str())) {
            code = errno;
            ok = false;
        }
        if (!ok)
            ::unlink(temporary.c_str());
        return ok;
    }

    // The object table of a binary list, as far as the checks below need it: where each object starts and how wide
    // its references are. A list whose trailer this cannot follow is left to the library, which refuses it.
    class BinaryList {
    public:
        explicit BinaryList(std::string_view bytes)
            : m_bytes(bytes)
        {
            if (bytes.size() < 8 + 32)
                return;
            m_trailer = bytes.size() - 32;
            m_offsetWidth = static_cast<uint8_t>(bytes[m_trailer + 6]);
            m_referenceWidth = static_cast<uint8_t>(bytes[m_trailer + 7]);
            if (!readNumber(m_trailer + 8, 8, m_objectCount) || !readNumber(m_trailer + 16, 8, m_topObject)
                || !readNumber(m_trailer + 24, 8, m_tableOffset))
                return;
            m_valid = m_offsetWidth != 0 && m_offsetWidth <= 8 && m_referenceWidth != 0 && m_referenceWidth <= 8
                && m_tableOffset <= m_trailer && m_objectCount <= (m_trailer - m_tableOffset) / m_offsetWidth;
        }

        bool isValid() const { return m_valid; }
        uint64_t objectCount() const { return m_objectCount; }
        uint64_t topObject() const { return m_topObject; }
        size_t size() const { return m_bytes.size(); }

        // The object's kind (the marker's high nibble), its element count and where its contents start.
        bool object(uint64_t index, unsigned& kind, uint64_t& length, size_t& start) const
        {
            uint64_t offset = 0;
            if (index >= m_objectCount || !readNumber(m_tableOffset + index * m_offsetWidth, m_offsetWidth, offset)
                || offset >= m_trailer)
                return false;
            auto marker = static_cast<uint8_t>(m_bytes[offset]);
            kind = marker >> 4;
            length = marker & 0xF;
            start = offset + 1;
            if (length == 0xF && (kind == 0x5 || kind == 0x6 || kind >= 0xA)) {
                if (start >= m_trailer || (static_cast<uint8_t>(m_bytes[start]) >> 4) != 0x1)
                    return false;
                size_t width = size_t(1) << (static_cast<uint8_t>(m_bytes[start]) & 0xF);
                if (!readNumber(start + 1, width, length))
                    return false;
                start += 1 + width;
            }
            return start <= m_trailer;
        }

        // The objects an array, set or dictionary refers to (a dictionary's keys, then its values).
        bool references(unsigned kind, uint64_t length, size_t start, std::vector<uint64_t>& out) const
        {
            out.clear();
            uint64_t count = kind == 0xD ? 2 * length : length;
            if (length > (m_trailer - start) / m_referenceWidth || count > (m_trailer - start) / m_referenceWidth)
                return false;
            out.resize(count);
            for (uint64_t index = 0; index < count; ++index) {
                if (!readNumber(start + index * m_referenceWidth, m_referenceWidth, out[index]))
                    return false;
            }
            return true;
        }

        std::string_view bytes() const { return m_bytes; }
        size_t trailer() const { return m_trailer; }

    private:
        bool readNumber(size_t offset, size_t width, uint64_t& value) const
        {
            if (width == 0 || width > 8 || offset > m_bytes.size() || width > m_bytes.size() - offset)
                return false;
            value = 0;
            for (size_t index = 0; index < width; ++index)
                value = (value << 8) | static_cast<uint8_t>(m_bytes[offset + index]);
            return true;
        }

        std::string_view m_bytes;
        size_t m_trailer { 0 };
        size_t m_offsetWidth { 0 };
        size_t m_referenceWidth { 0 };
        uint64_t m_objectCount { 0 };
        uint64_t m_topObject { 0 };
        uint64_t m_tableOffset { 0 };
        bool m_valid { false };
    };

    bool isContainer(unsigned kind)
    {
        return kind == 0xA || kind == 0xC || kind == 0xD;
    }

    // The library asserts (and so aborts the process) when it hands out a string holding a NUL character, which a
    // binary list can encode in its ASCII and UTF-16 string objects. Such lists are refused before the library reads
    // them.
    bool binaryListHasStringWithNul(const BinaryList& list)
    {
        auto bytes = list.bytes();
        for (uint64_t object = 0; object < list.objectCount(); ++object) {
            unsigned kind = 0;
            uint64_t length = 0;
            size_t start = 0;
            if (!list.object(object, kind, length, start) || (kind != 0x5 && kind != 0x6))
                continue;
            uint64_t unit = kind == 0x6 ? 2 : 1;
            if (length > (list.trailer() - start) / unit)
                continue;
            for (uint64_t index = 0; index < length; ++index) {
                bool nul = unit == 1 ? bytes[start + index] == '\0'
                                     : bytes[start + 2 * index] == '\0' && bytes[start + 2 * index + 1] == '\0';
                if (nul)
                    return true;
            }
        }
        return false;
    }

    // A binary list may refer to one container from many places; reading it copies the container at each. A few
    // hundred bytes of arrays that each hold an earlier one twice would expand into billions of values, so a list
    // is refused when the tree it reads into would hold more values than its bytes can plainly describe. Lists
    // that share only strings, numbers and dates (as writers that unique their values do) stay far below that.
    bool binaryListExpandsTooFar(const BinaryList& list)
    {
        const uint64_t limit = std::max<uint64_t>(uint64_t(1) << 20, uint64_t(list.size()) * 16);
        constexpr uint64_t inProgress = std::numeric_limits<uint64_t>::max();
        // The size of each container's tree once read, 0 while not yet known.
        std::unordered_map<uint64_t, uint64_t> sizes;
        struct Frame {
            uint64_t object;
            std::vector<uint64_t> children;
            size_t next { 0 };
            uint64_t total { 1 };
        };
        std::vector<Frame> stack;
        auto push = [&](uint64_t object) {
            unsigned kind = 0;
            uint64_t length = 0;
            size_t start = 0;
            if (!list.object(object, kind, length, start) || !isContainer(kind))
                return false;
            Frame frame { object, {} };
            if (!list.references(kind, length, start, frame.children))
                return false;
            sizes[object] = inProgress;
            stack.push_back(std::move(frame));
            return true;
        };
        if (!push(list.topObject()))
            return false;
        while (!stack.empty()) {
            auto& frame = stack.back();
            if (frame.next == frame.children.size()) {
                uint64_t total = frame.total;
                sizes[frame.object] = total;
                stack.pop_back();
                if (!stack.empty())
                    stack.back().total += total;
                if (total > limit)
                    return true;
                continue;
            }
            uint64_t child = frame.children[frame.next++];
            auto known = sizes.find(child);
            if (known != sizes.end()) {
                // A container that holds itself is the library's to refuse; it is not counted again here.
                if (known->second != inProgress)
                    frame.total += known->second;
            } else if (!push(child)) {
                frame.total += 1;
            }
            if (stack.back().total > limit)
                return true;
        }
        return false;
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
    Node root = encode(value, 0, failure);
    if (!root) {
        setError(error, makeError(CannotEncode, failure));
        return Data();
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes) {
        setError(error, makeError(CannotEncode, "The property list could not be written"));
        return Data();
    }
    Data data(bytes, length);
    if (format == Format::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return data;
}

Value PropertyList::valueFromData(const Data& data, ErrorRef* error, Format* detected)
{
    auto refuse = [&] {
        setError(error, makeError(CannotDecode, "The data is not a property list"));
        return Value();
    };
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max())
        return refuse();
    bool binary = startsWith(data, "bplist00");
    if (!binary && !looksLikeXML(data))
        return refuse();
    if (binary) {
        BinaryList list(data.view());
        if (list.isValid() && (binaryListHasStringWithNul(list) || binaryListExpandsTooFar(list)))
            return refuse();
    }
    plist_t raw = nullptr;
    auto* bytes = reinterpret_cast<const char*>(data.bytes());
    auto length = static_cast<uint32_t>(data.size());
    if (binary)
        plist_from_bin(bytes, length, &raw);
    else
        plist_from_xml(bytes, length, &raw);
    Node root(raw);
    Value value;
    if (!root || !decode(root.get(), 0, value))
        return refuse();
    if (detected)
        *detected = binary ? Format::Binary : Format::XML;
    return value;
}

Value PropertyList::valueFromFile(const String& path, ErrorRef* error, Format* detected)
{
    int code = 0;
    Data data = readFile(path, code);
    if (data.isNull()) {
        setError(error, fileError(FileReadFailed, "The file could not be read: ", path, code));
        return Value();
    }
    return valueFromData(data, error, detected);
}

bool PropertyList::writeValueToFile(const Value& value, const String& path, Format format, ErrorRef* error)
{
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
