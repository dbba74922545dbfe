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
    // The documents turned sideways for queries. Documents whose vectors have the same size and hash count form a
    // group, cut into blocks of 64 documents; for each bit position a block keeps one word, a bit per document
    // ("which of these documents have this bit set"). A query reduces each window hash to a bit position once per
    // group and ANDs one word per window for 64 documents at a time. Adding a document sets its column; replacing
    // one clears the old column, and the columns are laid out afresh once most of them are stale.
    struct QueryGroup {
        uint64_t bitCount;
        uint32_t hashCount;
        std::vector<uint64_t> blocks; // per block of 64 columns, bitCount words
        std::vector<const pf::String*> identifiers; // by column; null for a replaced document
    };
    struct QueryColumn {
        size_t group; // npos: tested one by one
        size_t column;
    };
    static constexpr size_t otherWindows = static_cast<size_t>(-1);
    void rebuildQueryGroups() const;
    void addQueryColumn(const pf::String* identifier, const GVDocumentFragmentFilter&) const;
    void removeQueryColumn(const pf::String* identifier) const;

    std::unordered_map<pf::String, std::shared_ptr<GVDocumentFragmentFilter>> m_identifiedDocuements;
    GVLibraryFilterSpecification m_specification;
    mutable std::vector<QueryGroup> m_queryGroups;
    mutable std::unordered_map<const pf::String*, QueryColumn> m_queryColumns;
    // Documents that cut their windows another way are tested one by one.
    mutable std::vector<std::pair<const pf::String*, const GVDocumentFragmentFilter*>> m_queryOthers;
    mutable size_t m_staleColumns { 0 };
    mutable bool m_queryGroupsValid { false };
};
