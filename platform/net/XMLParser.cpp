#include "platform/net/XMLParser.h"

#include "platform/foundation/CharacterSet.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pf {

const char* const XMLParserErrorDomain = "XMLParserErrorDomain";

namespace {

    // Expanded text may be this many times the document's own bytes, plus a fixed allowance, before the parse stops.
    constexpr uint64_t expansionFactor = 10;
    constexpr uint64_t expansionAllowance = 1 << 20;
    constexpr size_t readPieceSize = 4096;
    // A document in memory longer than libxml2's lookup limit is pushed in pieces of this size, far below the limit.
    constexpr size_t memoryPieceSize = size_t(64) << 10;
    // An error code of ours for abortParsing(), outside libxml2's range.
    constexpr int64_t abortedErrorCode = 512;

    String fromXML(const xmlChar* text)
    {
        return text ? String::fromUTF8Lossy(reinterpret_cast<const char*>(text)) : String();
    }

    String qualified(const xmlChar* prefix, const xmlChar* localName)
    {
        if (!prefix)
            return fromXML(localName);
        return fromXML(prefix) + String(":") + fromXML(localName);
    }

    constexpr std::string_view escapedAmpersand = "&#38;";

    std::string unescapingAmpersands(std::string_view value)
    {
        std::string mended;
        mended.reserve(value.size());
        size_t from = 0;
        for (size_t found; (found = value.find(escapedAmpersand, from)) != std::string_view::npos;
             from = found + escapedAmpersand.size()) {
            mended.append(value.substr(from, found - from));
            mended.push_back('&');
        }
        mended.append(value.substr(from));
        return mended;
    }

} // namespace

namespace {

    // Views of libxml2's interned texts; a missing one has no bytes at all, so its place is null too.
    std::string_view bytesOf(const xmlChar* text)
    {
        return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
    }

} // namespace

// libxml2 interns names and namespace URIs in its dictionary for the whole parse, so a name's place stands for its
// text, and each text is made once.
struct XMLElementBytes::AttributeNames {
    struct PairHash {
        size_t operator()(const std::pair<const xmlChar*, const xmlChar*>& key) const
        {
            return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
        }
    };
    std::unordered_map<std::pair<const xmlChar*, const xmlChar*>, String, PairHash> names;

    const String& interned(const char* prefix, const char* localName)
    {
        auto key
            = std::make_pair(reinterpret_cast<const xmlChar*>(prefix), reinterpret_cast<const xmlChar*>(localName));
        auto [entry, inserted] = names.try_emplace(key);
        if (inserted)
            entry->second = localName ? qualified(key.first, key.second) : String();
        return entry->second;
    }
};

Dictionary XMLElementBytes::attributeDictionary() const
{
    Dictionary values;
    if (m_attributes.empty())
        return values;
    values.reserve(m_attributes.size());
    for (const auto& attribute : m_attributes) {
        values.set(m_attributeNames->interned(attribute.prefix.data(), attribute.localName.data()),
            Value(String::fromUTF8Lossy(attribute.value)));
    }
    return values;
}

[[gnu::noinline]] void XMLParserDelegate::parserDidStartElementBytes(XMLParser& parser, const XMLElementBytes& element)
{
    if (element.attributes().empty()) {
        // Most elements have no attributes, and the same empty dictionary serves them all.
        static const Dictionary none;
        parserDidStartElement(
            parser, element.nameString(), element.namespaceURIString(), element.qualifiedNameString(), none);
        return;
    }
    parserDidStartElement(parser, element.nameString(), element.namespaceURIString(), element.qualifiedNameString(),
        element.attributeDictionary());
}

[[gnu::noinline]] void XMLParserDelegate::parserDidEndElementBytes(XMLParser& parser, const XMLElementBytes& element)
{
    parserDidEndElement(parser, element.nameString(), element.namespaceURIString(), element.qualifiedNameString());
}

[[gnu::noinline]] void XMLParserDelegate::parserFoundCharacterBytes(XMLParser& parser, std::string_view utf8)
{
    parserFoundCharacters(parser, String::fromUTF8Lossy(utf8));
}

struct XMLParser::Context {
    using Names = XMLElementBytes::Names;
    using Key = std::array<const xmlChar*, 3>;

    XMLParser* owner { nullptr };
    xmlParserCtxtPtr parser { nullptr };
    // Every name made into a string, by the places of its prefix and local name.
    XMLElementBytes::AttributeNames attributeNames;
    // The names of every element seen, by the places of its local name, prefix and URI: open addressing in a table
    // kept at least twice as large as the names in it, so that a look-up is a multiplication and a comparison or
    // two. The names themselves stay where they are, so events may point at them.
    struct ElementSlot {
        Key key {};
        Names* names { nullptr };
    };
    std::vector<ElementSlot> elementSlots = std::vector<ElementSlot>(size_t(1) << initialSlotBits);
    unsigned slotShift { 64 - initialSlotBits };
    std::deque<Names> elementNames;
    static constexpr unsigned initialSlotBits = 6;
    // The names of the open elements, so that an end event finds its start's names without a lookup.
    struct OpenElement {
        Key key;
        Names* names;
    };
    std::vector<OpenElement> openElements;
    // The attributes of the start event being delivered, and the values that had to be mended, kept from event to
    // event so that their room is reused.
    std::vector<XMLAttributeBytes> attributes;
    std::vector<std::string> mendedValues;
    // The delegate, held for the parse so that an event costs no atomic lock of the weak reference. It is still not
    // owned: once this is the last reference, the delegate counts as gone (see current()).
    std::shared_ptr<XMLParserDelegate> delegate;
    uint64_t bytesIn { 0 };
    uint64_t charactersOut { 0 };
    bool stopped { false };

    ~Context()
    {
        if (parser)
            release(parser);
    }

    // The parser context does not own the document libxml2 made for the entity declarations.
    static void release(xmlParserCtxtPtr parser)
    {
        if (parser->myDoc)
            xmlFreeDoc(parser->myDoc);
        parser->myDoc = nullptr;
        xmlFreeParserCtxt(parser);
    }

    static bool sameKey(const Key& a, const Key& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

    // Fibonacci hashing of the three places: the top bits of the product spread names that lie a few bytes apart.
    size_t slotOf(const Key& key) const
    {
        uint64_t mixed = reinterpret_cast<uintptr_t>(key[0]) + reinterpret_cast<uintptr_t>(key[1]) * 31
            + reinterpret_cast<uintptr_t>(key[2]) * 1009;
        return static_cast<size_t>((mixed * 0x9E3779B97F4A7C15ull) >> slotShift);
    }

    Names& namesOfElement(const Key& key)
    {
        size_t mask = elementSlots.size() - 1;
        for (size_t slot = slotOf(key);; slot = (slot + 1) & mask) {
            ElementSlot& entry = elementSlots[slot];
            if (!entry.names)
                break;
            if (sameKey(entry.key, key))
                return *entry.names;
        }
        return lookUpNamesOfElement(key);
    }

    // A name not seen before in this parse: its strings are made here, once.
    Names& lookUpNamesOfElement(const Key& key)
    {
        bool namespaced = owner->m_processNamespaces;
        auto [localName, prefix, uri] = key;
        Names& names = elementNames.emplace_back();
        names.localName = bytesOf(localName);
        names.prefix = bytesOf(prefix);
        names.namespaceURI = bytesOf(uri);
        names.qualifiedName = attributeNames.interned(names.prefix.data(), names.localName.data());
        names.name = namespaced ? attributeNames.interned(nullptr, names.localName.data()) : names.qualifiedName;
        names.namespaceURIString = namespaced ? attributeNames.interned(nullptr, names.namespaceURI.data()) : String();
        if (elementNames.size() * 2 > elementSlots.size()) {
            std::vector<ElementSlot> old(elementSlots.size() * 2);
            old.swap(elementSlots);
            --slotShift;
            for (const auto& entry : old) {
                if (entry.names)
                    place(entry.key, entry.names);
            }
        }
        place(key, &names);
        return names;
    }

    void place(const Key& key, Names* names)
    {
        size_t mask = elementSlots.size() - 1;
        size_t slot = slotOf(key);
        while (elementSlots[slot].names)
            slot = (slot + 1) & mask;
        elementSlots[slot] = { key, names };
    }

    static Context& of(void* user) { return *static_cast<Context*>(user); }

    // The delegate as locking the weak reference would answer: the one set now, while someone else still holds it.
    XMLParserDelegate* current()
    {
        // The same delegate as at the last event, still held by someone else: the rule, checked without a branch
        // into the code that changes the reference.
        const auto& wanted = owner->m_delegate;
        if (!wanted.owner_before(delegate) && !delegate.owner_before(wanted) && delegate.use_count() > 1) [[likely]]
            return delegate.get();
        return renewedDelegate();
    }

    [[gnu::noinline]] XMLParserDelegate* renewedDelegate()
    {
        const auto& wanted = owner->m_delegate;
        if (wanted.owner_before(delegate) || delegate.owner_before(wanted))
            delegate = wanted.lock();
        else if (delegate.use_count() == 1)
            delegate.reset();
        return delegate.get();
    }

    template <typename Call> void deliver(Call&& call)
    {
        if (stopped) [[unlikely]]
            return;
        XMLParserDelegate* target = current();
        if (!target) [[unlikely]]
            return;
        try {
            call(*target);
        } catch (...) {
            keepDelegateException();
        }
    }

    [[gnu::noinline, gnu::cold]] void keepDelegateException()
    {
        owner->m_delegateException = std::current_exception();
        stop();
    }

    void stop()
    {
        stopped = true;
        xmlStopParser(parser);
    }

    static void startDocument(void* user)
    {
        auto& context = of(user);
        context.deliver([&](XMLParserDelegate& delegate) { delegate.parserDidStartDocument(*context.owner); });
    }

    static void endDocument(void* user)
    {
        auto& context = of(user);
        context.deliver([&](XMLParserDelegate& delegate) { delegate.parserDidEndDocument(*context.owner); });
    }

    static void startElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
        const xmlChar** attributes)
    {
        auto& context = of(user);
        std::span<const XMLAttributeBytes> attributeBytes;
        if (attributeCount > 0)
            attributeBytes = context.collectAttributes(attributeCount, attributes);
        Key key { localName, prefix, uri };
        Names& names = context.namesOfElement(key);
        context.openElements.push_back({ key, &names });
        context.deliver([&](XMLParserDelegate& delegate) {
            delegate.parserDidStartElementBytes(
                *context.owner, XMLElementBytes(names, attributeBytes, context.attributeNames));
        });
    }

    // Most elements have no attributes; those that do are read here, out of the way of the others.
    [[gnu::noinline]] std::span<const XMLAttributeBytes> collectAttributes(int count, const xmlChar** values)
    {
        attributes.clear();
        mendedValues.clear();
        // Five pointers per attribute: local name, prefix, URI, value start, value end.
        for (int index = 0; index < count; ++index) {
            const xmlChar** attribute = values + 5 * index;
            std::string_view value(
                reinterpret_cast<const char*>(attribute[3]), static_cast<size_t>(attribute[4] - attribute[3]));
            // Without entity substitution libxml2 hands a literal "&" in a value over as "&#38;".
            if (value.find(escapedAmpersand) != std::string_view::npos) {
                // At most one mended value per attribute, so the strings never move while their views are out.
                mendedValues.reserve(static_cast<size_t>(count));
                value = mendedValues.emplace_back(unescapingAmpersands(value));
            }
            attributes.push_back({ bytesOf(attribute[0]), bytesOf(attribute[1]), bytesOf(attribute[2]), value });
        }
        return attributes;
    }

    static void endElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        auto& context = of(user);
        Key key { localName, prefix, uri };
        Names* found = nullptr;
        if (!context.openElements.empty()) {
            if (sameKey(context.openElements.back().key, key))
                found = context.openElements.back().names;
            context.openElements.pop_back();
        }
        Names& names = found ? *found : context.namesOfElement(key);
        context.deliver([&](XMLParserDelegate& delegate) {
            delegate.parserDidEndElementBytes(*context.owner, XMLElementBytes(names, {}, context.attributeNames));
        });
    }

    bool withinBudget(int length)
    {
        charactersOut += static_cast<uint64_t>(length);
        if (charactersOut <= expansionFactor * bytesIn + expansionAllowance) [[likely]]
            return true;
        overBudget();
        return false;
    }

    [[gnu::noinline, gnu::cold]] void overBudget()
    {
        owner->fail(XMLParserEntityExpansionError, "Entity expansion exceeds the document's budget");
    }

    static void characters(void* user, const xmlChar* text, int length)
    {
        auto& context = of(user);
        if (context.stopped || !context.withinBudget(length))
            return;
        std::string_view piece(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        context.deliver(
            [&](XMLParserDelegate& delegate) { delegate.parserFoundCharacterBytes(*context.owner, piece); });
    }

    static void cdataBlock(void* user, const xmlChar* text, int length)
    {
        auto& context = of(user);
        if (context.stopped || !context.withinBudget(length))
            return;
        Data bytes(text, static_cast<size_t>(length));
        context.deliver([&](XMLParserDelegate& delegate) { delegate.parserFoundCDATA(*context.owner, bytes); });
    }

    // libxml2 keeps the entities of the document's own subset in a document of its own even in SAX mode; only the
    // internal general ones are handed out, so an external entity is never read.
    static xmlEntityPtr getEntity(void* user, const xmlChar* name)
    {
        if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name))
            return predefined;
        auto& context = of(user);
        xmlDocPtr declarations = context.parser ? context.parser->myDoc : nullptr;
        xmlEntityPtr entity = declarations ? xmlGetDocEntity(declarations, name) : nullptr;
        return entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY ? entity : nullptr;
    }

    // libxml2 keeps no parameter entity in SAX mode; they are kept here, beside the general ones, so that a reference
    // to one finds its declaration. An external one is then skipped, never loaded, and the document goes on (without
    // the declaration, the reference would be an undeclared entity and stop the parse). The general ones are kept by
    // libxml2 itself.
    static void entityDecl(
        void* user, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId, xmlChar* content)
    {
        if (type != XML_INTERNAL_PARAMETER_ENTITY && type != XML_EXTERNAL_PARAMETER_ENTITY)
            return;
        auto& context = of(user);
        xmlParserCtxtPtr parser = context.parser;
        if (!parser)
            return;
        if (!parser->myDoc) {
            // The form libxml2 makes for the general entities, which it then goes on using: it knows it by its version.
            parser->myDoc = xmlNewDoc(reinterpret_cast<const xmlChar*>("SAX compatibility mode document"));
            if (!parser->myDoc)
                return;
            parser->myDoc->properties = XML_DOC_INTERNAL;
        }
        if (!parser->myDoc->intSubset)
            parser->myDoc->intSubset
                = xmlNewDtd(parser->myDoc, reinterpret_cast<const xmlChar*>("fake"), nullptr, nullptr);
        if (parser->myDoc->intSubset)
            xmlAddDocEntity(parser->myDoc, name, type, publicId, systemId, content);
    }

    static xmlEntityPtr getParameterEntity(void* user, const xmlChar* name)
    {
        auto& context = of(user);
        xmlDocPtr declarations = context.parser ? context.parser->myDoc : nullptr;
        return declarations ? xmlGetParameterEntity(declarations, name) : nullptr;
    }

    static void structuredError(void* user, xmlErrorPtr error)
    {
        if (!error || error->level != XML_ERR_FATAL)
            return;
        auto& context = of(user);
        String message = error->message
            ? String::fromUTF8Lossy(error->message).trimming(CharacterSet::whitespaceAndNewlines())
            : String();
        context.owner->fail(error->code, message);
    }
};

XMLParser::XMLParser(Data data)
    : m_data(std::move(data))
    , m_bytes(m_data.view())
{
}

XMLParser::XMLParser(std::string_view borrowedBytes)
    : m_bytes(borrowedBytes)
{
}

XMLParser::XMLParser(std::shared_ptr<InputStream> stream)
    : m_stream(std::move(stream))
{
}

XMLParser::~XMLParser() = default;

void XMLParser::fail(int64_t code, const String& message)
{
    if (!m_context || m_context->stopped)
        return;
    Dictionary userInfo;
    if (!message.isNull())
        userInfo.set(LocalizedDescriptionKey, message);
    userInfo.set("NSXMLParserErrorLineNumber", Value(static_cast<int64_t>(lineNumber())));
    userInfo.set("NSXMLParserErrorColumn", Value(static_cast<int64_t>(columnNumber())));
    m_error = Error::make(XMLParserErrorDomain, code, userInfo);
    ErrorRef error = m_error;
    m_context->deliver([&](XMLParserDelegate& delegate) { delegate.parserParseErrorOccurred(*this, error); });
    m_context->stop();
}

void XMLParser::abortParsing()
{
    fail(abortedErrorCode, "Parsing was aborted");
}

uint64_t XMLParser::lineNumber() const
{
    return m_context && m_context->parser ? static_cast<uint64_t>(std::max(0, xmlSAX2GetLineNumber(m_context->parser)))
                                          : 0;
}

uint64_t XMLParser::columnNumber() const
{
    return m_context && m_context->parser
        ? static_cast<uint64_t>(std::max(0, xmlSAX2GetColumnNumber(m_context->parser)))
        : 0;
}

bool XMLParser::feed(const uint8_t* bytes, size_t length, bool last)
{
    xmlParseChunk(m_context->parser, reinterpret_cast<const char*>(bytes), static_cast<int>(length), last ? 1 : 0);
    return !m_context->stopped;
}

bool XMLParser::parse()
{
    xmlInitParser();
    m_error = nullptr;
    m_delegateException = nullptr;
    m_context = std::make_unique<Context>();
    m_context->owner = this;

    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startDocument = &Context::startDocument;
    handler.endDocument = &Context::endDocument;
    handler.startElementNs = &Context::startElement;
    handler.endElementNs = &Context::endElement;
    handler.characters = &Context::characters;
    handler.cdataBlock = &Context::cdataBlock;
    handler.getEntity = &Context::getEntity;
    handler.entityDecl = &Context::entityDecl;
    handler.getParameterEntity = &Context::getParameterEntity;
    handler.serror = &Context::structuredError;

    m_context->parser = xmlCreatePushParserCtxt(&handler, m_context.get(), nullptr, 0, nullptr);
    if (!m_context->parser) {
        m_error = Error::make(XMLParserErrorDomain, 1, { { LocalizedDescriptionKey, String("Out of memory") } });
        return false;
    }
    // No network, no DTD loading, no entity substitution into the tree, and libxml2's own limits kept (no HUGE).
    xmlCtxtUseOptions(m_context->parser, XML_PARSE_NONET);

    bool going = true;
    if (m_stream) {
        uint8_t piece[readPieceSize];
        while (going) {
            int64_t count = m_stream->read(piece, sizeof piece);
            if (count < 0) {
                // A failed source stops the parse with the source's own error.
                ErrorRef sourceError = m_stream->streamError();
                m_error = sourceError ? sourceError : Error::make(XMLParserErrorDomain, abortedErrorCode, {});
                m_context->deliver(
                    [&](XMLParserDelegate& delegate) { delegate.parserParseErrorOccurred(*this, m_error); });
                m_context->stop();
                break;
            }
            if (count == 0) {
                going = feed(nullptr, 0, true);
                break;
            }
            m_context->bytesIn += static_cast<uint64_t>(count);
            going = feed(piece, static_cast<size_t>(count), false);
        }
    } else {
        // A document within libxml2's lookup limit goes in one push marked as the end: libxml2 then never scans
        // ahead for the end of a tag or of text. A longer one goes in pieces, as a stream arrives, so that the limits
        // hold per node and not for the whole document (one push of more than the limit is refused as a huge
        // lookup). The expansion budget starts from the document's full size either way.
        m_context->bytesIn = m_bytes.size();
        const size_t pieceSize
            = m_bytes.size() <= XML_MAX_LOOKUP_LIMIT ? std::max<size_t>(m_bytes.size(), 1) : memoryPieceSize;
        size_t offset = 0;
        while (going && offset < m_bytes.size()) {
            size_t length = std::min(pieceSize, m_bytes.size() - offset);
            bool last = offset + length == m_bytes.size();
            going = feed(reinterpret_cast<const uint8_t*>(m_bytes.data()) + offset, length, last);
            offset += length;
        }
        if (m_bytes.empty())
            feed(nullptr, 0, true);
    }
    m_stream.reset();

    bool wellFormed = !m_error && !m_delegateException && m_context->parser->wellFormed;
    if (!m_error && !m_delegateException && !m_context->parser->wellFormed)
        m_error = Error::make(XMLParserErrorDomain, m_context->parser->errNo, {});
    Context::release(m_context->parser);
    m_context->parser = nullptr;
    // Held only while parsing.
    m_context->delegate.reset();
    if (m_delegateException) {
        auto exception = m_delegateException;
        m_delegateException = nullptr;
        std::rethrow_exception(exception);
    }
    return wellFormed;
}

} // namespace pf
