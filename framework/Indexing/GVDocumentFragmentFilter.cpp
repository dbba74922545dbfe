/*
 * Slides a window over a document one code unit at a time and adds each window to a bloom filter,
 * then tests a fragment by sliding a window of the same width over it and requiring every window
 * to be present. Building and testing must cut and hash windows identically, otherwise text that
 * does occur would be reported absent. Callers with many documents can hash the fragment once and
 * pass the hashes in.
 */
#include "framework/Indexing/GVDocumentFragmentFilter.h"

#include "framework/Indexing/GVArchiveRecord.h"

#include <cstring>

// "hello" with width 4 adds "hell" and "ello"; a text shorter than the width adds nothing. Keys
// point into the document's own characters, and only their bits remain afterwards.
GVDocumentFragmentFilter::GVDocumentFragmentFilter(
    const pf::String& document, const GVFragmentFilterSpecification& specification)
    : m_filter(
        std::make_shared<GVBloomFilter>(specification.bloomFilterSpecification, GVBloomFilterCharacterHashProvider()))
    , m_specification(specification)
{
    auto& characters = document.characters();
    // A width below 1 counts as 1, and mightContainFragment applies the same clamp so that both
    // sides agree.
    auto width = static_cast<size_t>(std::max<int64_t>(specification.windowWidth, 1));
    for (size_t start = 0; start + width <= characters.size(); ++start) {
        GVCharacterKey key { characters.data() + start, static_cast<int64_t>(width) };
        m_filter->addKey(&key);
    }
}

GVDocumentFragmentFilter::GVDocumentFragmentFilter(
    std::shared_ptr<GVBloomFilter> filter, const GVFragmentFilterSpecification& specification)
    : m_filter(std::move(filter))
    , m_specification(specification)
{
}

// Windows are tested independently, so with width 4 "abcde" passes if "abcd" and "bcde" occur in
// separate places, even without a hash collision.
bool GVDocumentFragmentFilter::mightContainFragment(const pf::String& fragment) const
{
    auto& characters = fragment.characters();
    auto width = static_cast<size_t>(std::max<int64_t>(m_specification.windowWidth, 1));
    // Without a full window there is nothing to disprove.
    if (characters.size() < width)
        return true;
    for (size_t start = 0; start + width <= characters.size(); ++start) {
        GVCharacterKey key { characters.data() + start, static_cast<int64_t>(width) };
        if (!m_filter->mightContainKey(&key))
            return false;
    }
    return true;
}

bool GVDocumentFragmentFilter::mightContainWindowHashes(const uint64_t* hashes, size_t windowCount) const
{
    // The stride stays 7 even if the filter uses fewer hashes: window 2 starts at index 14. Zero
    // windows answer true, as a short fragment does above.
    constexpr size_t stride = GVBloomFilterMaximumHashFunctions;
    for (size_t window = 0; window < windowCount; ++window) {
        if (!m_filter->mightContainHashes(hashes + window * stride))
            return false;
    }
    return true;
}

void GVDocumentFragmentFilter::encodeWithCoder(pf::KeyedArchiver& archiver) const
{
    // The first 24 bytes follow the bloom record's layout, with the width at offset 24. The nested
    // filter also writes its own bloom record, and that copy governs its tests after decoding.
    uint8_t record[GVFragmentFilterSpecificationRecordSize];
    auto& bloom = m_specification.bloomFilterSpecification;
    GVArchiveRecord::storeWord(record, static_cast<uint64_t>(bloom.expectedNumberOfInsertions));
    GVArchiveRecord::storeDouble(record + 8, bloom.loadFactor);
    GVArchiveRecord::storeWord(record + 16, static_cast<uint64_t>(bloom.numberOfHashFunctions));
    GVArchiveRecord::storeWord(record + 24, static_cast<uint64_t>(m_specification.windowWidth));
    archiver.encodeBytes(record, sizeof record, "specification");
    archiver.encodeObject(m_filter.get(), "filter");
}

std::shared_ptr<GVDocumentFragmentFilter> GVDocumentFragmentFilter::initWithCoder(pf::KeyedUnarchiver& coder)
{
    auto record = coder.decodeBytes("specification");
    if (record.size() < GVFragmentFilterSpecificationRecordSize) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    GVFragmentFilterSpecification specification;
    specification.bloomFilterSpecification.expectedNumberOfInsertions
        = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes()));
    specification.bloomFilterSpecification.loadFactor = GVArchiveRecord::loadDouble(record.bytes() + 8);
    specification.bloomFilterSpecification.numberOfHashFunctions
        = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes() + 16));
    specification.windowWidth = static_cast<int64_t>(GVArchiveRecord::loadWord(record.bytes() + 24));
    auto filter = coder.decodeObjectOfClass<GVBloomFilter>("filter");
    // The other methods dereference m_filter without a check, so a missing filter has to end
    // decoding here.
    if (specification.windowWidth < 1 || !filter) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    return std::shared_ptr<GVDocumentFragmentFilter>(new GVDocumentFragmentFilter(std::move(filter), specification));
}

void GVDocumentFragmentFilter::allowInArchives(pf::KeyedUnarchiver::ClassList& classes)
{
    GVBloomFilter::allowInArchives(classes);
    classes.allow(
        "GVDocumentFragmentFilter", [](pf::KeyedUnarchiver& coder) -> pf::CodingRef { return initWithCoder(coder); });
}
