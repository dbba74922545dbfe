/*
 * Finds the package document of an unpacked book folder and pulls an identifier out of it. The
 * small container file is parsed into a tree and queried with XPath for the document's path; the
 * document itself is then streamed with a text reader, which stops once the answer is known. The
 * second step depends on the first, so a folder without a usable container gives no identifier.
 * The document, context, query result and reader are freed by hand, while strings from libxml2 sit
 * in a unique_ptr.
 */
#include "framework/Utilities/QXTEpubUtility.h"

#include "platform/fs/WholeFileReader.h"
#include "platform/log/Log.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <memory>
#include <sstream>

const char* const DC_TERMS_NAMESPACE = "http://purl.org/dc/elements/1.1/";
const char* const METADATA_ELEMENT = "metadata";
const char* const UNIQUE_IDENTIFIER_ATTR = "unique-identifier";
const char* const IDENTIFIER_ELEMENT = "identifier";
const char* const CONTRIBUTOR_ELEMENT = "contributor";
const char* const ID_ATTR = "id";

namespace {

constexpr char containerFile[] = "META-INF/container.xml";
constexpr char containerNamespace[] = "urn:oasis:names:tc:opendocument:xmlns:container";
constexpr char rootfileExpression[]
    = "/a:container/a:rootfiles/a:rootfile[@media-type='application/oebps-package+xml']";
constexpr char bookProducerId[] = "bkp";
constexpr char producerPrefix[] = "Pagrin Author";
// A package's container is a few hundred bytes; anything far larger is not one.
constexpr uint64_t maximumContainerSize = 1 << 20;

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Strings that libxml2 allocates for the caller must go back through xmlFree, not delete.
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

std::string text(const xmlChar* value)
{
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

// A package-relative path that stays inside the package: not absolute, and no ".." that climbs above its start.
bool staysInsidePackage(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return false;
    // The depth counts folders below the package root: "a/../b.opf" goes 1, 0, 1 and passes, while
    // "a/../../b.opf" reaches -1 at the second ".." and is refused.
    int depth = 0;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else
            ++depth;
    }
    // A path that ends at the root itself, such as "." or "a/..", names no document and is refused
    // too.
    return depth > 0;
}

// The element's text content, or when it has none its inner markup.
pf::String stringValue(xmlTextReaderPtr reader)
{
    XmlText value(xmlTextReaderReadString(reader));
    if (!value)
        value.reset(xmlTextReaderReadInnerXml(reader));
    return value ? pf::String::fromUTF8Lossy(text(value.get())) : pf::String();
}

} // namespace

pf::String QXTEpubUtility::opfPathFromEpubPath(const pf::String& path)
{
    if (path.isEmpty())
        return pf::String();
    // The limit of 1 MiB also keeps the cast of the size to int below from overflowing.
    pf::WholeFileReader::Result file
        = pf::WholeFileReader::read(path.appendingPathComponent(containerFile).utf8(), maximumContainerSize);
    if (!file.isRead())
        return pf::String();
    std::string_view contents = file.view();
    // Recovery mode lets a slightly malformed container still give a tree, and the second option
    // forbids network fetches.
    xmlDocPtr document = xmlReadMemory(
        contents.data(), static_cast<int>(contents.size()), nullptr, "UTF-8", XML_PARSE_RECOVER | XML_PARSE_NONET);
    if (!document)
        return pf::String();
    pf::String answer;
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    if (context) {
        // XPath gives unprefixed names no namespace, so the prefix "a" must be bound before the
        // expression is evaluated; without it nothing could match.
        int registered = xmlXPathRegisterNs(context, xml("a"), xml(containerNamespace));
        if (registered != 0)
            pf::Log().log("Error xmlXPathRegisterNs: %d", registered);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(xml(rootfileExpression), context);
        if (result && result->nodesetval && result->nodesetval->nodeNr > 0) {
            // With several matching rootfile elements the first in the node set decides; if its
            // path is missing or refused, the others are not tried.
            XmlText fullPath(xmlGetProp(result->nodesetval->nodeTab[0], xml("full-path")));
            if (fullPath && staysInsidePackage(text(fullPath.get())))
                answer = path.appendingPathComponent(pf::String::fromUTF8Lossy(text(fullPath.get())));
        }
        // The result's nodes point into the document, so the document is freed last.
        if (result)
            xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
    }
    xmlFreeDoc(document);
    return answer;
}

pf::String QXTEpubUtility::uniqueIdentifierFromPath(const pf::String& path)
{
    auto extension = path.pathExtension().lowercase();
    bool pagrin = extension == pf::String("pagrin");
    if (!pagrin && extension != pf::String("epub"))
        return pf::String();
    auto opfPath = opfPathFromEpubPath(path);
    if (opfPath.isNull())
        return pf::String();
    xmlTextReaderPtr reader = xmlReaderForFile(opfPath.utf8().c_str(), nullptr, XML_PARSE_NONET);
    if (!reader)
        return pf::String();

    // Depths are measured from the reader's start: the root element is at the base, metadata one
    // below it, and identifier and contributor two below.
    int baseDepth = xmlTextReaderDepth(reader);
    if (baseDepth < 0)
        baseDepth = 0;
    std::string uniqueIdentifierAttribute;
    pf::String identifier;
    pf::String producer;
    bool inMetadata = false;
    bool done = false;
    // A read gives 1 for a node, 0 at the end and -1 on an error, so broken XML ends the loop with
    // what was found until then.
    while (!done && xmlTextReaderRead(reader) == 1) {
        int type = xmlTextReaderNodeType(reader);
        int depth = xmlTextReaderDepth(reader);
        if (!inMetadata) {
            if (type != XML_READER_TYPE_ELEMENT)
                continue;
            if (depth == baseDepth) {
                // The root names the id of the identifier element that counts: with "pub-id" here,
                // an identifier element with another id is ignored. Without the attribute no
                // identifier can match.
                XmlText attribute(xmlTextReaderGetAttribute(reader, xml(UNIQUE_IDENTIFIER_ATTR)));
                uniqueIdentifierAttribute = text(attribute.get());
            } else if (depth == baseDepth + 1) {
                auto* name = xmlTextReaderConstLocalName(reader);
                // Metadata has to be the first child element of the root; any other element there
                // ends the search.
                if (text(name) != METADATA_ELEMENT)
                    break;
                inMetadata = true;
                if (xmlTextReaderIsEmptyElement(reader))
                    break;
            }
            continue;
        }
        // The end of metadata ends the search, so the rest of the document is not read.
        if (type == XML_READER_TYPE_END_ELEMENT && depth == baseDepth + 1)
            break;
        if (type != XML_READER_TYPE_ELEMENT || depth != baseDepth + 2)
            continue;
        if (text(xmlTextReaderConstNamespaceUri(reader)) != DC_TERMS_NAMESPACE)
            continue;
        auto name = text(xmlTextReaderConstLocalName(reader));
        XmlText id(xmlTextReaderGetAttribute(reader, xml(ID_ATTR)));
        if (identifier.isNull() && name == IDENTIFIER_ELEMENT && !uniqueIdentifierAttribute.empty()
            && text(id.get()) == uniqueIdentifierAttribute) {
            identifier = stringValue(reader);
            // A ".pagrin" package needs no producer check, so its search is over; an ".epub" goes
            // on until the contributor is known as well.
            if (pagrin)
                break;
        } else if (producer.isNull() && name == CONTRIBUTOR_ELEMENT && text(id.get()) == bookProducerId)
            producer = stringValue(reader);
        done = !identifier.isNull() && !producer.isNull();
    }
    xmlFreeTextReader(reader);

    if (pagrin)
        return identifier;
    if (!producer.isNull() && producer.hasPrefix(producerPrefix))
        return identifier;
    return pf::String();
}
