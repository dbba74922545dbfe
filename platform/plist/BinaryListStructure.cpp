/*
 * Checks the raw bytes of a binary property list and returns a verdict before anything is parsed.
 * ObjectTable decodes the trailer and the object headers with bounds checks, and the other steps
 * read the list through it. A first pass over the table looks for NULs in strings and adds up the
 * references, from which the expansion limit follows. A depth-first walk from the top object then
 * looks for cycles, excess depth, bad references and excess expansion. The pass has to come first,
 * since the walk needs its total and relies on container sizes that it has checked.
 */
#include "platform/plist/BinaryListStructure.h"

#include <algorithm>
#include <vector>

namespace pf {

namespace {

    // Values of a marker byte's high nibble. The low nibble holds the length, or 0xF when the
    // length follows as a separate number.
    enum Marker : unsigned {
        AsciiString = 0x5,
        Utf16String = 0x6,
        ArrayMarker = 0xA,
        SetMarker = 0xC,
        DictionaryMarker = 0xD,
    };

    bool isContainer(unsigned kind)
    {
        return kind == ArrayMarker || kind == SetMarker || kind == DictionaryMarker;
    }

    // The trailer and object table of a list: where each object starts and how wide its references are.
    class ObjectTable {
    public:
        explicit ObjectTable(std::string_view bytes)
            : m_bytes(bytes)
        {
            // Eight bytes of header and 32 of trailer are the least a list can have. Any early
            // return leaves m_valid false, and the other methods may only be used once isValid()
            // is true.
            if (bytes.size() < 8 + 32)
                return;
            m_trailer = bytes.size() - 32;
            m_offsetWidth = static_cast<uint8_t>(bytes[m_trailer + 6]);
            m_referenceWidth = static_cast<uint8_t>(bytes[m_trailer + 7]);
            if (m_offsetWidth == 0 || m_offsetWidth > 8 || m_referenceWidth == 0 || m_referenceWidth > 8)
                return;
            uint64_t tableOffset = 0;
            if (!readNumber(m_trailer + 8, 8, m_objectCount) || !readNumber(m_trailer + 16, 8, m_topObject)
                || !readNumber(m_trailer + 24, 8, tableOffset))
                return;
            m_tableOffset = tableOffset;
            // The offset table must start after the header and end by the trailer. Dividing the
            // room instead of multiplying the count keeps a huge count from wrapping: with 100
            // bytes of room and 2-byte offsets, at most 50 objects pass. It also bounds the object
            // count by the list's size, which check() relies on when it allocates a slot per
            // object.
            m_valid = tableOffset >= 8 && tableOffset <= m_trailer && m_objectCount
                && m_objectCount <= (m_trailer - tableOffset) / m_offsetWidth;
        }

        bool isValid() const { return m_valid; }
        uint64_t objectCount() const { return m_objectCount; }
        uint64_t topObject() const { return m_topObject; }
        std::string_view bytes() const { return m_bytes; }
        // Contents must stop here, where the trailer begins.
        size_t end() const { return m_trailer; }

        struct Object {
            unsigned kind { 0 }; // the marker's high nibble
            uint64_t length { 0 }; // characters, bytes or elements
            size_t start { 0 }; // where the contents begin
        };

        // False when the object's header runs outside the list.
        bool object(uint64_t index, Object& out) const
        {
            uint64_t offset = 0;
            // The index is tested first, so the multiplication stays within the table measured in
            // the constructor.
            if (index >= m_objectCount || !readNumber(m_tableOffset + index * m_offsetWidth, m_offsetWidth, offset)
                || offset >= m_trailer)
                return false;
            auto marker = static_cast<uint8_t>(m_bytes[offset]);
            out.kind = marker >> 4;
            out.length = marker & 0xF;
            out.start = offset + 1;
            // A low nibble of 0xF means that an integer object with the real length follows. For
            // the bytes 5F 10 14, the kind is 5, the second byte gives a width of 1 << 0 = 1, the
            // length is 0x14 = 20, and the contents start three bytes after the marker. Widths
            // above 8 are refused by readNumber.
            if (out.length == 0xF
                && (out.kind == 0x4 || out.kind == AsciiString || out.kind == Utf16String || out.kind >= ArrayMarker)) {
                if (out.start >= m_trailer || (static_cast<uint8_t>(m_bytes[out.start]) >> 4) != 0x1)
                    return false;
                size_t width = size_t(1) << (static_cast<uint8_t>(m_bytes[out.start]) & 0xF);
                if (!readNumber(out.start + 1, width, out.length))
                    return false;
                out.start += 1 + width;
            }
            // Only the header is known to fit at this point. Whether the contents fit is for
            // referenceCount and holdsNul to decide.
            return out.start <= m_trailer;
        }

        // The number of references a container holds (a dictionary's keys, then its values); false when they do not
        // fit in the list.
        bool referenceCount(const Object& container, uint64_t& count) const
        {
            // The subtraction cannot wrap, as object() succeeds only with start at or before the
            // trailer. A dictionary needs two references per entry, so its length is held against
            // half the room before it is doubled; 10 bytes of 2-byte references leave room for 5,
            // thus for 2 entries.
            uint64_t room = (m_trailer - container.start) / m_referenceWidth;
            if (container.length > room || (container.kind == DictionaryMarker && container.length > room / 2))
                return false;
            count = container.kind == DictionaryMarker ? 2 * container.length : container.length;
            return true;
        }

        // The position must be below the count that referenceCount gave for this container. The
        // read then lies inside the list, which is why its result is not looked at.
        uint64_t reference(const Object& container, uint64_t position) const
        {
            uint64_t value = 0;
            readNumber(container.start + position * m_referenceWidth, m_referenceWidth, value);
            return value;
        }

    private:
        // Reads a big-endian number, so 01 2C gives 300. The bound is the whole list, as the
        // trailer is read this way too, and it is tested by subtraction so that offset plus width
        // cannot wrap. On failure the value is left untouched.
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

    bool holdsNul(const ObjectTable& table, const ObjectTable::Object& string)
    {
        auto bytes = table.bytes();
        uint64_t unit = string.kind == Utf16String ? 2 : 1;
        if (string.length > (table.end() - string.start) / unit)
            return false; // the library refuses a string that runs past the list
        for (uint64_t index = 0; index < string.length; ++index) {
            size_t at = string.start + index * unit;
            // In UTF-16 a NUL is a unit with both bytes zero; one zero byte is normal, as in 00 41
            // for "A".
            if (bytes[at] == '\0' && (unit == 1 || bytes[at + 1] == '\0'))
                return true;
        }
        return false;
    }

    // One pass over every object: the references all containers hold together, and whether a string holds a NUL.
    BinaryListStructure::Verdict scanObjects(const ObjectTable& table, uint64_t& references)
    {
        references = 0;
        for (uint64_t index = 0; index < table.objectCount(); ++index) {
            ObjectTable::Object object;
            if (!table.object(index, object))
                continue; // the walk below refuses it if anything refers to it
            if (object.kind == AsciiString || object.kind == Utf16String) {
                if (holdsNul(table, object))
                    return BinaryListStructure::Verdict::StringWithNul;
            } else if (isContainer(object.kind)) {
                uint64_t count = 0;
                if (!table.referenceCount(object, count))
                    return BinaryListStructure::Verdict::Malformed;
                references += count;
            }
        }
        return BinaryListStructure::Verdict::Readable;
    }

} // namespace

BinaryListStructure::Verdict BinaryListStructure::check(std::string_view bytes, unsigned maximumDepth)
{
    ObjectTable table(bytes);
    if (!table.isValid())
        return Verdict::Malformed;
    if (table.topObject() >= table.objectCount())
        return Verdict::ReferenceOutOfRange;
    uint64_t references = 0;
    if (Verdict verdict = scanObjects(table, references); verdict != Verdict::Readable)
        return verdict;
    const uint64_t limit = expansionLimit(references);

    // Per container reached, once read: how many values its tree holds and how far its deepest value lies below it.
    // Only containers get one, found through a slot per object (0 while none), so that a table of many small
    // objects costs four bytes each here. A list under 4 GB holds fewer objects than a slot can count.
    enum class State : uint8_t { Open, Done };
    // The values include the container itself, and the height is 0 for an empty container. Open
    // means that the container is still on the stack, so meeting it again closes a cycle.
    struct Summary {
        uint64_t values { 0 };
        unsigned height { 0 };
        State state { State::Open };
    };
    std::vector<Summary> summaries;
    std::vector<uint32_t> slots(table.objectCount(), 0);

    // A container being read. next is the position of the reference to follow next, and values
    // starts at 1 for the container itself.
    struct Frame {
        uint64_t index;
        ObjectTable::Object object;
        uint64_t count;
        uint64_t next { 0 };
        uint64_t values { 1 };
        unsigned height { 0 };
    };
    std::vector<Frame> stack;

    auto open = [&](uint64_t index, const ObjectTable::Object& object) {
        uint64_t count = 0;
        if (!table.referenceCount(object, count))
            return false;
        summaries.push_back(Summary {});
        // The slot holds the summary's position plus one, because 0 means that there is none;
        // readers subtract one.
        slots[index] = static_cast<uint32_t>(summaries.size());
        stack.push_back(Frame { index, object, count });
        return true;
    };

    ObjectTable::Object top;
    if (!table.object(table.topObject(), top))
        return Verdict::Malformed;
    // A lone string, number or other plain value has nothing to walk, and the scan has already
    // checked strings.
    if (!isContainer(top.kind))
        return Verdict::Readable;
    if (!open(table.topObject(), top))
        return Verdict::Malformed;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.count) {
            // All references are followed, or there were none. The totals are kept for later
            // references to this container and are added to its parent, which lies one level
            // higher. They are copied out first because pop_back ends the frame's life.
            summaries[slots[frame.index] - 1] = Summary { frame.values, frame.height, State::Done };
            uint64_t values = frame.values;
            unsigned height = frame.height;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().values += values;
                stack.back().height = std::max(stack.back().height, height + 1);
                if (stack.back().values > limit)
                    return Verdict::ExpandsTooFar;
            }
            continue;
        }
        // Keys come before values: in a dictionary of length 2, positions 0 and 1 are keys, 2 and
        // 3 values.
        const bool isKey = frame.object.kind == DictionaryMarker && frame.next < frame.object.length;
        const uint64_t child = table.reference(frame.object, frame.next++);
        const size_t childDepth = stack.size(); // the top lies at depth 0
        if (child >= table.objectCount())
            return Verdict::ReferenceOutOfRange;
        if (childDepth > maximumDepth)
            return Verdict::TooDeep;
        if (slots[child]) {
            const Summary known = summaries[slots[child] - 1];
            if (known.state == State::Open)
                return Verdict::Cycle;
            // Keys are strings; the library would read anything else there by recursion before refusing it.
            if (isKey)
                return Verdict::Malformed;
            // A finished container is not walked again, so its stored height stands in for its
            // contents. With a maximum depth of 3, a container of height 2 may be shared at depth
            // 1 but not at depth 2, where its deepest value would lie at 4.
            if (childDepth + known.height > maximumDepth)
                return Verdict::TooDeep;
            // Every reference adds the full tree again, as each one is read into a separate copy.
            // Both sides are within the limit here, so the sum cannot overflow.
            frame.values += known.values;
            frame.height = std::max(frame.height, known.height + 1);
        } else {
            ObjectTable::Object object;
            if (!table.object(child, object))
                return Verdict::Malformed;
            if (isKey && object.kind != AsciiString && object.kind != Utf16String)
                return Verdict::Malformed;
            if (isContainer(object.kind)) {
                if (!open(child, object))
                    return Verdict::Malformed;
                // The push in open() may have moved the stack's storage, so frame must not be used
                // after it. The child's values reach this container once the child is finished.
                continue;
            }
            frame.values += 1;
            frame.height = std::max(frame.height, 1u);
        }
        if (frame.values > limit)
            return Verdict::ExpandsTooFar;
    }
    return Verdict::Readable;
}

const char* BinaryListStructure::description(Verdict verdict)
{
    // Readable has no message of its own and falls through to the general text at the end.
    switch (verdict) {
    case Verdict::Readable:
        break;
    case Verdict::Malformed:
        return "The binary property list is malformed";
    case Verdict::ReferenceOutOfRange:
        return "The binary property list refers to an object it does not hold";
    case Verdict::Cycle:
        return "The binary property list holds a container that contains itself";
    case Verdict::TooDeep:
        return "The property list is nested too deeply";
    case Verdict::ExpandsTooFar:
        return "The binary property list shares containers far beyond what its size can hold";
    case Verdict::StringWithNul:
        return "The binary property list holds a string with a NUL character";
    }
    return "The data is not a property list";
}

} // namespace pf
