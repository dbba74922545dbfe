#pragma once

#include "framework/Indexing/GVBloomFilter.h"

// The bloom filter specification of one document and the width of its windows; also the 32-byte archive record
// (the 24-byte bloom record, then the window width).
struct GVFragmentFilterSpecification {
    GVBloomFilterSpecification bloomFilterSpecification;
    int64_t windowWidth { 4 };
};

inline constexpr size_t GVFragmentFilterSpecificationRecordSize = 32;

// The filter of one document: every window of windowWidth consecutive UTF-16 code units of the text is a key of
// one bloom filter. Answers whether a fragment may occur in the document, with false positives but no false
// negatives.
class GVDocumentFragmentFilter : public pf::Object, public pf::Coding {
public:
    GVDocumentFragmentFilter(const pf::String& document, const GVFragmentFilterSpecification&);

    // A fragment shorter than the window width answers YES.
    bool mightContainFragment(const pf::String& fragment) const;
    // The same with the fragment's window hashes computed by the caller: GVBloomFilterCharacterHashes of each
    // window in order, GVBloomFilterMaximumHashFunctions values per window.
    bool mightContainWindowHashes(const uint64_t* hashes, size_t windowCount) const;
    int64_t indexSize() const { return m_filter->indexSize(); }
    pf::String usageDescription() const { return m_filter->usageDescription(); }
    const GVFragmentFilterSpecification& specification() const { return m_specification; }
    const GVBloomFilter& filter() const { return *m_filter; }

    pf::String archiveClassName() const override { return "GVDocumentFragmentFilter"; }
    void encodeWithCoder(pf::KeyedArchiver&) const override;
    // Refuses a specification record shorter than 32 bytes, a window width below 1 or a missing filter.
    static std::shared_ptr<GVDocumentFragmentFilter> initWithCoder(pf::KeyedUnarchiver&);
    static void allowInArchives(pf::KeyedUnarchiver::ClassList&);

    pf::String className() const override { return "GVDocumentFragmentFilter"; }

private:
    GVDocumentFragmentFilter(std::shared_ptr<GVBloomFilter>, const GVFragmentFilterSpecification&);

    std::shared_ptr<GVBloomFilter> m_filter;
    GVFragmentFilterSpecification m_specification;
};
