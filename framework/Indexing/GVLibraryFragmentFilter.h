#pragma once

#include "framework/Indexing/GVDocumentFragmentFilter.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

// The settings every document filter of a library shares; also the 24-byte archive record (load factor, hash count,
// window width).
struct GVLibraryFilterSpecification {
    double loadFactor { 1.0 };
    int64_t numberOfHashFunctions { 1 };
    int64_t windowWidth { 4 };
};

inline constexpr size_t GVLibraryFilterSpecificationRecordSize = 24;
// Bits per expected insertion that an archive may ask for; more would let a few bytes of archive make every later
// document filter enormous.
inline constexpr double GVLibraryFilterMaximumLoadFactor = 64;

using GVIdentifierSet = std::unordered_set<pf::String>;

// Identifier to document filter. No lock of its own: its owner serialises every call.
class GVLibraryFragmentFilter : public pf::Object, public pf::Coding {
public:
    explicit GVLibraryFragmentFilter(const GVLibraryFilterSpecification&);
    virtual ~GVLibraryFragmentFilter() = default;

    static GVFragmentFilterSpecification fragmentFilterSpecificationForDocumentLength(
        int64_t length, const GVLibraryFilterSpecification&);
    // Subclasses may size documents differently.
    virtual GVFragmentFilterSpecification specificationForDocumentLength(int64_t length) const
    {
        return fragmentFilterSpecificationForDocumentLength(length, m_specification);
    }

    void addDocument(const pf::String& text, const pf::String& identifier);
    // Replaces an earlier filter of the identifier.
    void addFilter(std::shared_ptr<GVDocumentFragmentFilter>, const pf::String& identifier);
    bool containsDocumentWithIdentifier(const pf::String& identifier) const;
    uint64_t documentCount() const { return m_identifiedDocuements.size(); }
    std::vector<pf::String> allIdentifiers() const;
    GVIdentifierSet candidateIdentifiersForQuery(const pf::String& query) const;
    const GVLibraryFilterSpecification& specification() const { return m_specification; }

    pf::String archiveClassName() const override { return "GVLibraryFragmentFilter"; }
    void encodeWithCoder(pf::KeyedArchiver&) const override;
    // Refuses a specification record shorter than 24 bytes, a window width below 1, a hash count outside 1 to 7 and
    // a load factor that is not finite, not above 0 or above GVLibraryFilterMaximumLoadFactor.
    static std::shared_ptr<GVLibraryFragmentFilter> initWithCoder(pf::KeyedUnarchiver&);
    static void allowInArchives(pf::KeyedUnarchiver::ClassList&);

    pf::String className() const override { return "GVLibraryFragmentFilter"; }

private:
    // The documents turned sideways for queries, rebuilt after a change. Documents whose vectors have the same size
    // and hash count form a group; for each bit position the group keeps one bit per document ("which documents have
    // this bit set"). A query reduces each window hash to a bit position once per group and ANDs those rows, so a
    // test of 64 documents costs one word operation. Document filters do not change once made (adding replaces
    // them), so the rows stay true until the next change.
    struct QueryGroup {
        uint64_t bitCount;
        uint32_t hashCount;
        size_t wordsPerRow;
        std::vector<uint64_t> rows; // bitCount rows of wordsPerRow words
        std::vector<const pf::String*> identifiers; // column order
    };
    void rebuildQueryGroups() const;

    std::unordered_map<pf::String, std::shared_ptr<GVDocumentFragmentFilter>> m_identifiedDocuements;
    GVLibraryFilterSpecification m_specification;
    mutable std::vector<QueryGroup> m_queryGroups;
    // Documents that cut their windows another way are tested one by one.
    mutable std::vector<std::pair<const pf::String*, const GVDocumentFragmentFilter*>> m_queryOthers;
    mutable bool m_queryGroupsValid { false };
};
