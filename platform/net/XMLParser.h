#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/net/InputStream.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

namespace pf {

class XMLParser;

extern const char* const XMLParserErrorDomain;
// The code of the error that stops a document whose entities expand beyond the parser's budget.
constexpr int64_t XMLParserEntityExpansionError = 89;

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
    // Character data, in one or more pieces per text run.
    virtual void parserFoundCharacters(XMLParser&, const String&) { }
    // The same pieces as the UTF-8 bytes the parser read (always well formed); by default widened and handed to
    // parserFoundCharacters. A delegate that collects its text may keep the bytes and widen the whole text once.
    virtual void parserFoundCharacterBytes(XMLParser& parser, std::string_view utf8)
    {
        parserFoundCharacters(parser, String::fromUTF8Lossy(utf8));
    }
    // The bytes of a CDATA section; a delegate that does not take them never sees that text at all.
    virtual void parserFoundCDATA(XMLParser&, const Data&) { }
    // The first fatal error; the parse stops after it.
    virtual void parserParseErrorOccurred(XMLParser&, const ErrorRef&) { }
};

// The event-driven XML parser over libxml2's SAX interface. It never touches the network and never loads an
// external entity, an external DTD or an external parameter entity, whatever the settings say (a reference to an
// external entity is an undeclared-entity error). Internal entities of the document's own subset are expanded in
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
