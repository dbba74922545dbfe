/*
 * Holds one fragment filter per identifier and answers a query with the identifiers whose filters
 * may contain all of its windows. The identifier map is the authority; the query groups, columns
 * and one-by-one list are derived from it on the first query, then kept in step by addFilter or
 * marked invalid for a rebuild. They point at the map's own keys and documents, which works
 * because unordered_map keeps its elements in place when it rehashes. Even const queries may
 * rebuild these mutable members, so two queries must not overlap.
 */
#include "framework/Indexing/GVLibraryFragmentFilter.h"

#include "framework/Indexing/GVArchiveRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>

GVLibraryFragmentFilter::GVLibraryFragmentFilter(const GVLibraryFilterSpecification& specification)
    : m_specification(specification)
{
}

// The length serves as the insertion count, slightly above the real number of windows: 100 code
// units with width 4 make 97.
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

// Sizing goes through the virtual specificationForDocumentLength, so a subclass's choice applies
// here.
void GVLibraryFragmentFilter::addDocument(const pf::String& text, const pf::String& identifier)
{
    auto specification = specificationForDocumentLength(static_cast<int64_t>(text.length()));
    addFilter(std::make_shared<GVDocumentFragmentFilter>(text, specification), identifier);
}

void GVLibraryFragmentFilter::addFilter(std::shared_ptr<GVDocumentFragmentFilter> filter, const pf::String& identifier)
{
    if (!filter)
        return;
    // The filter is copied into the call, not moved, because it is still needed below when the
    // identifier already exists.
    auto [entry, added] = m_identifiedDocuements.try_emplace(identifier, filter);
    if (!added) {
        // The old column must go before addQueryColumn overwrites its record under the same key
        // pointer; otherwise the old bits would keep matching with no way to find them. For a
        // document tested one by one, this also drops the raw pointer to the filter about to be
        // released.
        if (m_queryGroupsValid)
            removeQueryColumn(&entry->first);
        entry->second = std::move(filter);
    }
    // Until a query has built the groups there is nothing to update, so bulk loading only fills
    // the map.
    if (!m_queryGroupsValid)
        return;
    addQueryColumn(&entry->first, *entry->second);
    // With 10 documents the 65th stale column triggers a rebuild, with 100 the 101st. The work
    // itself waits for the next query.
    if (m_staleColumns > 64 && m_staleColumns > m_identifiedDocuements.size())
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

void GVLibraryFragmentFilter::addQueryColumn(
    const pf::String* identifier, const GVDocumentFragmentFilter& document) const
{
    auto& filter = document.filter();
    // The query's shared hashes assume this library's width and the character provider; a document
    // that differs in either is listed separately.
    if (document.specification().windowWidth != std::max<int64_t>(m_specification.windowWidth, 1)
        || !filter.usesCharacterHashProvider()) {
        m_queryColumns[identifier] = { otherWindows, m_queryOthers.size() };
        m_queryOthers.emplace_back(identifier, &document);
        return;
    }
    auto hashCount = static_cast<uint32_t>(filter.specification().numberOfHashFunctions);
    auto group = std::find_if(m_queryGroups.begin(), m_queryGroups.end(),
        [&](auto& group) { return group.bitCount == filter.bitCount() && group.hashCount == hashCount; });
    if (group == m_queryGroups.end())
        group = m_queryGroups.insert(m_queryGroups.end(), { filter.bitCount(), hashCount, {}, {} });
    // Column 70 lives in block 1, bit 6. Each multiple of 64 starts a new block of bitCount zeroed
    // words.
    size_t column = group->identifiers.size();
    if (column % 64 == 0)
        group->blocks.resize(group->blocks.size() + group->bitCount, 0);
    uint64_t* block = group->blocks.data() + (column / 64) * group->bitCount;
    const uint8_t* bits = filter.bits();
    for (uint64_t byte = 0; byte < group->bitCount / 8; ++byte) {
        // The loop ends when no higher bits remain, so a zero byte costs one test. Row byte * 8 +
        // bit matches the bit numbering of GVBitVector.
        for (unsigned bit = 0; bits[byte] >> bit; ++bit) {
            if ((bits[byte] >> bit) & 1)
                block[byte * 8 + bit] |= uint64_t(1) << (column % 64);
        }
    }
    group->identifiers.push_back(identifier);
    // An index is stored rather than a pointer, since m_queryGroups may move its elements as it
    // grows.
    m_queryColumns[identifier] = { static_cast<size_t>(group - m_queryGroups.begin()), column };
}

void GVLibraryFragmentFilter::removeQueryColumn(const pf::String* identifier) const
{
    auto found = m_queryColumns.find(identifier);
    if (found == m_queryColumns.end())
        return;
    // The binding copies the pair, so both values outlive the erase.
    auto [groupIndex, column] = found->second;
    m_queryColumns.erase(found);
    if (groupIndex == otherWindows) {
        // Swapped with the last so that the list stays dense; the moved entry's column follows it.
        m_queryOthers[column] = m_queryOthers.back();
        m_queryOthers.pop_back();
        if (column < m_queryOthers.size())
            m_queryColumns[m_queryOthers[column].first].column = column;
        return;
    }
    auto& group = m_queryGroups[groupIndex];
    uint64_t* block = group.blocks.data() + (column / 64) * group.bitCount;
    for (uint64_t row = 0; row < group.bitCount; ++row)
        block[row] &= ~(uint64_t(1) << (column % 64));
    // Clearing the bits is not enough: a query shorter than the window tests no positions and
    // would still match this column, so the null marks it as gone. Its number is not reused before
    // a rebuild.
    group.identifiers[column] = nullptr;
    ++m_staleColumns;
}

// Starts from empty structures, which drops the stale columns, and sets the valid flag only after
// every document is in place.
void GVLibraryFragmentFilter::rebuildQueryGroups() const
{
    m_queryGroups.clear();
    m_queryColumns.clear();
    m_queryOthers.clear();
    m_staleColumns = 0;
    for (auto& [identifier, document] : m_identifiedDocuements)
        addQueryColumn(&identifier, *document);
    m_queryGroupsValid = true;
}

GVIdentifierSet GVLibraryFragmentFilter::candidateIdentifiersForQuery(const pf::String& query) const
{
    if (!m_queryGroupsValid)
        rebuildQueryGroups();
    GVIdentifierSet candidates;
    // The query's windows are hashed once for every group, and reduced to bit positions once per group.
    auto& characters = query.characters();
    auto width = static_cast<size_t>(std::max<int64_t>(m_specification.windowWidth, 1));
    // The size check prevents unsigned wrap-around. A query too short for one window gives no
    // positions, so every document becomes a candidate.
    size_t windowCount = characters.size() >= width ? characters.size() - width + 1 : 0;
    constexpr size_t stride = GVBloomFilterMaximumHashFunctions;
    std::vector<uint64_t> hashes(windowCount * stride);
    for (size_t window = 0; window < windowCount; ++window) {
        GVBloomFilterCharacterHashes(
            characters.data() + window, static_cast<int64_t>(width), hashes.data() + window * stride, stride);
    }
    std::vector<uint64_t> positions;
    for (auto& group : m_queryGroups) {
        positions.clear();
        for (size_t window = 0; window < windowCount; ++window) {
            for (size_t i = 0; i < group.hashCount; ++i)
                positions.push_back(hashes[window * stride + i] % group.bitCount);
        }
        size_t columns = group.identifiers.size();
        for (size_t first = 0; first < columns; first += 64) {
            const uint64_t* block = group.blocks.data() + (first / 64) * group.bitCount;
            // Limits the last block to columns in use: with 70 columns, the block starting at 64
            // begins with 0x3f. A full block is handled apart because shifting a 64-bit word by 64
            // is undefined.
            uint64_t matches = columns - first >= 64 ? ~uint64_t(0) : (uint64_t(1) << (columns - first)) - 1;
            // A document stays in only if its bit is set at every position; the loop stops once
            // all 64 are ruled out.
            for (size_t i = 0; matches && i < positions.size(); ++i)
                matches &= block[positions[i]];
            // Each step clears the lowest set bit, so 0b10100 yields columns 2 and 4.
            for (; matches; matches &= matches - 1) {
                if (auto* identifier = group.identifiers[first + static_cast<size_t>(std::countr_zero(matches))])
                    candidates.insert(*identifier);
            }
        }
    }
    // These documents cut and hash the query themselves, with their own width.
    for (auto& [identifier, document] : m_queryOthers) {
        if (document->mightContainFragment(query))
            candidates.insert(*identifier);
    }
    return candidates;
}

// Only the settings and the map are written; the query structures are rebuilt after loading. The
// key "identifiedDocuements" must keep this spelling, as initWithCoder reads the same one.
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
    // These settings size the filters of documents added later, so they are checked before the
    // library exists.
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
        // One entry that is null or of another class rejects the whole library instead of being
        // skipped.
        auto document = std::dynamic_pointer_cast<GVDocumentFragmentFilter>(object);
        if (!document) {
            coder.failWithError(nullptr);
            return nullptr;
        }
        library->addFilter(std::move(document), identifier);
    }
    // A failure recorded by the coder while the dictionary was read discards the partly filled
    // library.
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
