#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/net/InputStream.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>

namespace pf {

class XMLParser;

extern const char* const XMLParserErrorDomain;
// The code of the error that stops a document whose entities expand beyond the parser's budget.
constexpr int64_t XMLParserEntityExpansionError = 89;

// An attribute of a start event as the parser read it, in UTF-8 bytes that stay valid during the event only. The
// prefix and the namespace URI are empty when the attribute has none; the value is the one the string events carry
// (character references and predefined entities resolved, so "&amp;" and "&#38;" are "&").
struct XMLAttributeBytes {
    std::string_view localName;
    std::string_view prefix;
    std::string_view namespaceURI;
    std::string_view value;
};

// The names of an element event as the parser read them, in UTF-8 bytes that stay valid during the event only,
// always split at the prefix whatever shouldProcessNamespaces() says; the prefix and the namespace URI are empty when
// the element has none. Beside them, the string forms that the string events carry, made once per name and parse;
// the attributes are made into strings only when asked for.
class XMLElementBytes {
public:
    // The parser's record of one element name for the whole parse.
    struct Names {
        std::string_view localName;
        std::string_view prefix;
        std::string_view namespaceURI;
        // The local name when the parser processes namespaces, the qualified name otherwise.
        String name;
        // Null for no namespace, and whenever the parser does not process namespaces.
        String namespaceURIString;
        String qualifiedName;
        // What a delegate keeps with the name (see XMLElementBytes::delegateTag).
        mutable const void* tagOwner { nullptr };
        mutable uint32_t tag { 0 };
    };
    // The parser's table of attribute names.
    struct AttributeNames;

    XMLElementBytes(const Names& names, std::span<const XMLAttributeBytes> attributes, AttributeNames& attributeNames)
        : m_names(&names)
        , m_attributes(attributes)
        , m_attributeNames(&attributeNames)
    {
    }

    std::string_view localName() const { return m_names->localName; }
    std::string_view prefix() const { return m_names->prefix; }
    std::string_view namespaceURI() const { return m_names->namespaceURI; }
    // Empty for an end event.
    std::span<const XMLAttributeBytes> attributes() const { return m_attributes; }

    const String& nameString() const { return m_names->name; }
    const String& namespaceURIString() const { return m_names->namespaceURIString; }
    const String& qualifiedNameString() const { return m_names->qualifiedName; }
    // The attributes by qualified name, in document order.
    Dictionary attributeDictionary() const;

    // A number a delegate may keep with this element name for the rest of the parse, such as what it made of the
    // name, so that it need not read the name again at every event: 0 until the same owner has set one.
    uint32_t delegateTag(const void* owner) const { return m_names->tagOwner == owner ? m_names->tag : 0; }
    void setDelegateTag(const void* owner, uint32_t tag) const
    {
        m_names->tagOwner = owner;
        m_names->tag = tag;
    }

private:
    const Names* m_names;
    std::span<const XMLAttributeBytes> m_attributes;
    AttributeNames* m_attributeNames;
};

// Every event is optional. Names are local names with their namespace URI (null for no namespace) when the parser
// processes namespaces; attributes map their qualified names to their values.
class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void parserDidStartDocument(XMLParser&) { }
    virtual void parserDidEndDocument(XMLParser&) { }
    virtual void parserDidStartElement(XMLParser&, const String& elementName, const String& namespaceURI,
        const String& qualifiedName, const Dictionary& attributes)
    {
    }
    virtual void parserDidEndElement(
        XMLParser&, const String& elementName, const String& namespaceURI, const String& qualifiedName)
    {
    }
    // The element events as bytes. By default they make the string forms and hand them to the two events above, so
    // a delegate that takes strings needs neither; one that overrides them has no attribute dictionary and no value
    // strings made for it, only each distinct element name's strings once per parse.
    // (The default bodies of these and of parserFoundCharacterBytes live in XMLParser.cpp, so that the parser's own
    // event code is not compiled around a guess of them.)
    virtual void parserDidStartElementBytes(XMLParser& parser, const XMLElementBytes& element);
    virtual void parserDidEndElementBytes(XMLParser& parser, const XMLElementBytes& element);
    // Character data, in one or more pieces per text run.
    virtual void parserFoundCharacters(XMLParser&, const String&) { }
    // The same pieces as the UTF-8 bytes the parser read (always well formed); by default widened and handed to
    // parserFoundCharacters. A delegate that collects its text may keep the bytes and widen the whole text once.
    virtual void parserFoundCharacterBytes(XMLParser& parser, std::string_view utf8);
    // The bytes of a CDATA section; a delegate that does not take them never sees that text at all.
    virtual void parserFoundCDATA(XMLParser&, const Data&) { }
    // The first fatal error; the parse stops after it.
    virtual void parserParseErrorOccurred(XMLParser&, const ErrorRef&) { }
};

// The event-driven XML parser over libxml2's SAX interface. It never touches the network and never loads an
// external entity, an external DTD or an external parameter entity, whatever the settings say (a reference to an
// external general entity is an undeclared-entity error; one to an external parameter entity in the document's own
// subset is skipped). Internal entities of the document's own subset are expanded in
// character data, within libxml2's own amplification limits and a budget of ours: text that outgrows the document's
// own size many times over stops the parse with XMLParserEntityExpansionError. The delegate is not owned and is called
// on the thread that runs parse().
class XMLParser {
public:
    explicit XMLParser(Data);
    // Parses bytes the caller keeps alive and unchanged until parse() has returned, without copying them.
    explicit XMLParser(std::string_view borrowedBytes);
    // Reads the stream to its end (or to an error) in parse(); the stream is owned while parsing.
    explicit XMLParser(std::shared_ptr<InputStream>);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    std::shared_ptr<XMLParserDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<XMLParserDelegate>& delegate) { m_delegate = delegate; }
    // Off by default, as the platform's parser has it.
    bool shouldProcessNamespaces() const { return m_processNamespaces; }
    void setShouldProcessNamespaces(bool process) { m_processNamespaces = process; }
    // Kept for callers; external entities are never resolved (see above).
    bool shouldResolveExternalEntities() const { return false; }
    void setShouldResolveExternalEntities(bool) { }

    // Runs the whole parse on the calling thread; answers whether the document was read without error. An
    // exception thrown by the delegate stops the parse and leaves parse() after libxml2 has unwound.
    bool parse();
    // From a delegate callback: stops the parse; parse() then answers NO with an aborted error.
    void abortParsing();
    ErrorRef parserError() const { return m_error; }

    uint64_t lineNumber() const;
    uint64_t columnNumber() const;

private:
    struct Context;
    friend struct Context;

    bool feed(const uint8_t* bytes, size_t length, bool last);
    void fail(int64_t code, const String& message);

    Data m_data;
    // m_data's bytes, or the borrowed ones.
    std::string_view m_bytes;
    std::shared_ptr<InputStream> m_stream;
    std::weak_ptr<XMLParserDelegate> m_delegate;
    bool m_processNamespaces { false };
    std::unique_ptr<Context> m_context;
    ErrorRef m_error;
    std::exception_ptr m_delegateException;
};

} // namespace pf
