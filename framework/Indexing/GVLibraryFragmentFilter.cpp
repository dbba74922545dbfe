#include "framework/Indexing/GVLibraryFragmentFilter.h"

#include "framework/Indexing/GVArchiveRecord.h"

#include <cmath>

GVLibraryFragmentFilter::GVLibraryFragmentFilter(const GVLibraryFilterSpecification& specification)
    : m_specification(specification)
{
}

GVFragmentFilterSpecification GVLibraryFragmentFilter::fragmentFilterSpecificationForDocumentLength(
    int64_t length, const GVLibraryFilterSpecification& library)
{
    GVFragmentFilterSpecification specification;
    specification.bloomFilterSpecification.expectedNumberOfInsertions = length;
    specification.bloomFilterSpecification.loadFactor = library.loadFactor;
    specification.bloomFilterSpecification.numberOfHashFunctions = library.numberOfHashFunctions;
    specification.windowWidth = library.windowWidth;
    return specification;
}

void GVLibraryFragmentFilter::addDocument(const pf::String& text, const pf::String& identifier)
{
    auto specification = specificationForDocumentLength(static_cast<int64_t>(text.length()));
    addFilter(std::make_shared<GVDocumentFragmentFilter>(text, specification), identifier);
}

void GVLibraryFragmentFilter::addFilter(std::shared_ptr<GVDocumentFragmentFilter> filter, const pf::String& identifier)
{
    if (filter)
        m_identifiedDocuements[identifier] = std::move(filter);
}

bool GVLibraryFragmentFilter::containsDocumentWithIdentifier(const pf::String& identifier) const
{
    return m_identifiedDocuements.count(identifier) != 0;
}

std::vector<pf::String> GVLibraryFragmentFilter::allIdentifiers() const
{
    std::vector<pf::String> identifiers;
    identifiers.reserve(m_identifiedDocuements.size());
    for (auto& [identifier, filter] : m_identifiedDocuements)
        identifiers.push_back(identifier);
    return identifiers;
}

GVIdentifierSet GVLibraryFragmentFilter::candidateIdentifiersForQuery(const pf::String& query) const
{
    GVIdentifierSet candidates;
    candidates.reserve(m_identifiedDocuements.size());
    // The query's windows are hashed once, not once per document: only the bit positions depend on the document.
    auto& characters = query.characters();
    auto width = static_cast<size_t>(std::max<int64_t>(m_specification.windowWidth, 1));
    size_t windowCount = characters.size() >= width ? characters.size() - width + 1 : 0;
    std::vector<uint64_t> hashes(windowCount * GVBloomFilterMaximumHashFunctions);
    for (size_t window = 0; window < windowCount; ++window) {
        GVBloomFilterCharacterHashes(characters.data() + window, static_cast<int64_t>(width),
            hashes.data() + window * GVBloomFilterMaximumHashFunctions, GVBloomFilterMaximumHashFunctions);
    }
    for (auto& [identifier, document] : m_identifiedDocuements) {
        bool sameWindows = document->specification().windowWidth == static_cast<int64_t>(width)
            && document->filter().usesCharacterHashProvider();
        bool candidate = !sameWindows ? document->mightContainFragment(query)
            : windowCount == 0        ? true
                                      : document->mightContainWindowHashes(hashes.data(), windowCount);
        if (candidate)
            candidates.insert(identifier);
    }
    return candidates;
}

void GVLibraryFragmentFilter::encodeWithCoder(pf::KeyedArchiver& archiver) const
{
    uint8_t record[GVLibraryFilterSpecificationRecordSize];
    GVArchiveRecord::storeDouble(record, m_specification.loadFactor);
    GVArchiveRecord::storeWord(record + 8, static_cast<uint64_t>(m_specification.numberOfHashFunctions));
    GVArchiveRecord::storeWord(record + 16, static_cast<uint64_t>(m_specification.windowWidth));
    archiver.encodeBytes(record, sizeof record, "specification");
    std::vector<std::pair<pf::String, const pf::Coding*>> documents;
    documents.reserve(m_identifiedDocuements.size());
    for (auto& [identifier, filter] : m_identifiedDocuements)
        documents.emplace_back(identifier, filter.get());
    archiver.encodeObjectDictionary(documents, "identifiedDocuements");
}

std::shared_ptr<GVLibraryFragmentFilter> GVLibraryFragmentFilter::initWithCoder(pf::KeyedUnarchiver& coder)
{
    auto record = coder.decodeBytes("specification");
    if (record.size() < GVLibraryFilterSpecificationRecordSize) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    GVLibraryFilterSpecification specification;
    specification.loadFactor = GVArchiveRecord::loadDouble(record.bytes());
    specification.numberOfHashFunctions = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes() + 8));
    specification.windowWidth = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes() + 16));
    bool valid = specification.windowWidth >= 1 && specification.numberOfHashFunctions >= 1
        && specification.numberOfHashFunctions <= GVBloomFilterMaximumHashFunctions
        && std::isfinite(specification.loadFactor) && specification.loadFactor > 0
        && specification.loadFactor <= GVLibraryFilterMaximumLoadFactor;
    if (!valid) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    auto library = std::make_shared<GVLibraryFragmentFilter>(specification);
    for (auto& [identifier, object] : coder.decodeObjectDictionary("identifiedDocuements")) {
        auto document = std::dynamic_pointer_cast<GVDocumentFragmentFilter>(object);
        if (!document) {
            coder.failWithError(nullptr);
            return nullptr;
        }
        library->addFilter(std::move(document), identifier);
    }
    if (coder.hasFailed())
        return nullptr;
    return library;
}

void GVLibraryFragmentFilter::allowInArchives(pf::KeyedUnarchiver::ClassList& classes)
{
    GVDocumentFragmentFilter::allowInArchives(classes);
    classes.allow(
        "GVLibraryFragmentFilter", [](pf::KeyedUnarchiver& coder) -> pf::CodingRef { return initWithCoder(coder); });
}
