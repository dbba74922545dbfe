// The platform's XML parser over any bytes: no crash, no hang, and a delegate that takes the events as bytes reads
// the document just as one that takes strings does, in well-formed UTF-8.
#include "platform/net/XMLParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every input is parsed four times: with namespace processing on and off, and in each mode once by
// a delegate taking strings and once by one taking bytes. Both delegates write their events
// through Transcript::line(), and the run aborts unless the two transcripts and parse results are
// equal. The byte side also checks that each piece it receives is well-formed UTF-8 and that an
// element's string forms match its bytes.
void require(bool condition)
{
    if (!condition)
        abort();
}

// Relies on fromUTF8() answering null for malformed bytes. Empty input has to pass, since elements
// without a prefix or namespace are checked here too.
bool wellFormedUTF8(std::string_view bytes)
{
    return !pf::String::fromUTF8(bytes).isNull();
}

std::string textOf(const pf::String& text)
{
    // Null gets its own spelling so that a missing string and an empty one differ in the
    // transcript.
    return text.isNull() ? std::string("(null)") : text.utf8();
}

// Both delegates write one transcript: element lines with the text seen since the last event before them.
class Transcript : public pf::XMLParserDelegate {
public:
    void parserParseErrorOccurred(pf::XMLParser&, const pf::ErrorRef& error) override
    {
        line("error " + std::to_string(error->code()));
    }
    void parserDidEndDocument(pf::XMLParser&) override { line("end of document"); }

    void line(const std::string& event)
    {
        // Text is gathered until the next event, so it does not matter how a parser cuts it: "a"
        // then "b" gives the same line as "ab". The line is written even when empty.
        lines.push_back("text " + text);
        text.clear();
        lines.push_back(event);
    }

    std::vector<std::string> lines;
    std::string text;
};

class StringTranscript : public Transcript {
public:
    void parserDidStartElement(pf::XMLParser&, const pf::String& name, const pf::String& uri, const pf::String& qName,
        const pf::Dictionary& attributes) override
    {
        std::string event = "start " + textOf(name) + " {" + textOf(uri) + "} " + textOf(qName);
        // Attribute order enters the transcript, so the comparison needs the dictionary to iterate
        // in the order names first appeared, as the byte side's list does.
        for (const auto& entry : attributes)
            event += " " + textOf(entry.first) + "=" + textOf(entry.second.stringValue());
        line(event);
    }
    void parserDidEndElement(
        pf::XMLParser&, const pf::String& name, const pf::String& uri, const pf::String& qName) override
    {
        line("end " + textOf(name) + " {" + textOf(uri) + "} " + textOf(qName));
    }
    void parserFoundCharacters(pf::XMLParser&, const pf::String& characters) override { text += characters.utf8(); }
};

class ByteTranscript : public Transcript {
public:
    // The flag must equal the one given to the parser, because it decides which names are
    // expected.
    explicit ByteTranscript(bool namespaces)
        : m_namespaces(namespaces)
    {
    }

    void parserDidStartElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
    {
        std::string event = "start " + names(element);
        // As a dictionary keeps them: a later value for a name already there takes its place.
        std::vector<std::pair<std::string, std::string>> attributes;
        for (const auto& attribute : element.attributes()) {
            require(wellFormedUTF8(attribute.localName) && wellFormedUTF8(attribute.prefix)
                && wellFormedUTF8(attribute.namespaceURI) && wellFormedUTF8(attribute.value));
            std::string key = qualified(attribute.prefix, attribute.localName);
            auto same = std::find_if(
                attributes.begin(), attributes.end(), [&](const auto& kept) { return kept.first == key; });
            // Replacing in place keeps the name's first position: a=1 b=2 a=3 is recorded as a=3
            // b=2.
            if (same != attributes.end())
                same->second = attribute.value;
            else
                attributes.emplace_back(key, attribute.value);
        }
        for (const auto& [key, value] : attributes)
            event += " " + key + "=" + value;
        line(event);
    }
    void parserDidEndElementBytes(pf::XMLParser&, const pf::XMLElementBytes& element) override
    {
        require(element.attributes().empty());
        line("end " + names(element));
    }
    void parserFoundCharacterBytes(pf::XMLParser&, std::string_view utf8) override
    {
        // Checked for each call on its own, so a multi-byte character may not be split between two
        // calls.
        require(wellFormedUTF8(utf8));
        text.append(utf8);
    }

private:
    static std::string qualified(std::string_view prefix, std::string_view localName)
    {
        return prefix.empty() ? std::string(localName) : std::string(prefix) + ":" + std::string(localName);
    }

    // The names as the string events carry them, and the string forms the element hands out agree with them.
    std::string names(const pf::XMLElementBytes& element) const
    {
        require(wellFormedUTF8(element.localName()) && wellFormedUTF8(element.prefix())
            && wellFormedUTF8(element.namespaceURI()));
        std::string qName = qualified(element.prefix(), element.localName());
        // For an element p:a bound to namespace u, the result is "a {u} p:a" with namespaces on
        // and "p:a {(null)} p:a" with them off.
        std::string name = m_namespaces ? std::string(element.localName()) : qName;
        std::string uri
            = m_namespaces && !element.namespaceURI().empty() ? std::string(element.namespaceURI()) : "(null)";
        require(textOf(element.nameString()) == name && textOf(element.namespaceURIString()) == uri
            && textOf(element.qualifiedNameString()) == qName);
        return name + " {" + uri + "} " + qName;
    }

    bool m_namespaces;
};

template <typename Delegate>
std::pair<bool, std::vector<std::string>> parse(
    std::string_view bytes, bool namespaces, std::shared_ptr<Delegate> delegate)
{
    pf::XMLParser parser { bytes };
    parser.setDelegate(delegate);
    parser.setShouldProcessNamespaces(namespaces);
    bool result = parser.parse();
    // Going through line() also flushes text that arrived after the last event, which would
    // otherwise be missing from the comparison.
    delegate->line("result " + std::to_string(result));
    return { result, delegate->lines };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool namespaces : { true, false }) {
        // Each parse gets a new delegate, so no lines or pending text carry over from the one
        // before.
        auto strings = parse(bytes, namespaces, std::make_shared<StringTranscript>());
        auto asBytes = parse(bytes, namespaces, std::make_shared<ByteTranscript>(namespaces));
        require(strings == asBytes);
    }
    return 0;
}
