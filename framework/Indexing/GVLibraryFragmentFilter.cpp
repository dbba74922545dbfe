#include "framework/Indexing/GVLibraryFragmentFilter.h"

#include "framework/Indexing/GVArchiveRecord.h"

#include <bit>
#include <cmath>
#include <map>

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
    if (!filter)
        return;
    m_identifiedDocuements[identifier] = std::move(filter);
    m_queryGroupsValid = false;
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

void GVLibraryFragmentFilter::rebuildQueryGroups() const
{
    auto width = std::max<int64_t>(m_specification.windowWidth, 1);
    m_queryGroups.clear();
    m_queryOthers.clear();
    std::map<std::pair<uint64_t, uint32_t>, std::vector<std::pair<const pf::String*, const GVBloomFilter*>>> members;
    for (auto& [identifier, document] : m_identifiedDocuements) {
        auto& filter = document->filter();
        if (document->specification().windowWidth != width || !filter.usesCharacterHashProvider()) {
            m_queryOthers.emplace_back(&identifier, document.get());
            continue;
        }
        auto hashCount = static_cast<uint32_t>(filter.specification().numberOfHashFunctions);
        members[{ filter.bitCount(), hashCount }].emplace_back(&identifier, &filter);
    }
    for (auto& [key, documents] : members) {
        QueryGroup group { key.first, key.second, (documents.size() + 63) / 64, {}, {} };
        group.rows.assign(group.bitCount * group.wordsPerRow, 0);
        for (size_t column = 0; column < documents.size(); ++column) {
            auto [identifier, filter] = documents[column];
            group.identifiers.push_back(identifier);
            const uint8_t* bits = filter->bits();
            for (uint64_t byte = 0; byte < group.bitCount / 8; ++byte) {
                for (unsigned bit = 0; bits[byte] >> bit; ++bit) {
                    if ((bits[byte] >> bit) & 1)
                        group.rows[(byte * 8 + bit) * group.wordsPerRow + column / 64] |= uint64_t(1) << (column % 64);
                }
            }
        }
        m_queryGroups.push_back(std::move(group));
    }
    m_queryGroupsValid = true;
}

GVIdentifierSet GVLibraryFragmentFilter::candidateIdentifiersForQuery(const pf::String& query) const
{
    if (!m_queryGroupsValid)
        rebuildQueryGroups();
    GVIdentifierSet candidates;
    // The query's windows are hashed once for every group.
    auto& characters = query.characters();
    auto width = static_cast<size_t>(std::max<int64_t>(m_specification.windowWidth, 1));
    size_t windowCount = characters.size() >= width ? characters.size() - width + 1 : 0;
    constexpr size_t stride = GVBloomFilterMaximumHashFunctions;
    std::vector<uint64_t> hashes(windowCount * stride);
    for (size_t window = 0; window < windowCount; ++window) {
        GVBloomFilterCharacterHashes(
            characters.data() + window, static_cast<int64_t>(width), hashes.data() + window * stride, stride);
    }
    std::vector<uint64_t> accumulator;
    for (auto& group : m_queryGroups) {
        size_t columns = group.identifiers.size();
        accumulator.assign(group.wordsPerRow, ~uint64_t(0));
        if (columns % 64)
            accumulator.back() = (uint64_t(1) << (columns % 64)) - 1;
        bool any = true;
        for (size_t window = 0; any && window < windowCount; ++window) {
            for (size_t i = 0; i < group.hashCount; ++i) {
                const uint64_t* row
                    = group.rows.data() + (hashes[window * stride + i] % group.bitCount) * group.wordsPerRow;
                uint64_t left = 0;
                for (size_t word = 0; word < group.wordsPerRow; ++word)
                    left |= accumulator[word] &= row[word];
                any = left != 0;
            }
        }
        for (size_t word = 0; any && word < group.wordsPerRow; ++word) {
            for (uint64_t bits = accumulator[word]; bits; bits &= bits - 1)
                candidates.insert(*group.identifiers[word * 64 + static_cast<size_t>(std::countr_zero(bits))]);
        }
    }
    for (auto& [identifier, document] : m_queryOthers) {
        if (document->mightContainFragment(query))
            candidates.insert(*identifier);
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
