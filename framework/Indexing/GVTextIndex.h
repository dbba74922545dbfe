#pragma once

#include "framework/Indexing/GVLibraryFragmentFilter.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RecursiveLock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Case rules.
inline constexpr int32_t GVTextIndexCaseRuleKeepCase = 0;
inline constexpr int32_t GVTextIndexCaseRuleFoldToLowerCase = 1;
// Any other value keeps documents as they are and tries each query lower-cased, upper-cased, capitalised and as is.

// A full-text prefilter: answers which text units (documents) may contain a query string, with false positives
// but no false negatives. Make it with create() (asynchronous indexing keeps the index alive through
// shared_from_this()).
//
// Every call that touches the library (indexing, queries, counts, archiving) holds the index's monitor, and so does
// each asynchronous indexing closure while it runs on the default global queue. closeIndex() waits for pending
// closures: never call it while holding the monitor, for instance from inside a closure passed to the index.
class GVTextIndex : public pf::Object, public pf::Coding {
public:
    static std::shared_ptr<GVTextIndex> create(int32_t caseRule);
    explicit GVTextIndex(int32_t caseRule);
    ~GVTextIndex() override;

    void indexTextUnit(const pf::String& text, const pf::String& identifier, bool indexSynchronously = false);
    bool containsTextUnitWithIdentifier(const pf::String& identifier) const;
    uint64_t textUnitCount() const;
    std::vector<pf::String> allIdentifiers() const;
    bool isEmpty() const;

    GVIdentifierSet candidateIdentifiersForStringQuery(const pf::String& query) const;
    GVIdentifierSet candidateIdentifiersForStringQueries(const std::vector<pf::String>& queries) const;

    // Waits for pending asynchronous indexing. The index may index again afterwards.
    void closeIndex();

    int32_t caseRule() const { return m_caseRule; }

    pf::String archiveClassName() const override { return "GVTextIndex"; }
    // Stores what has been indexed so far; pending asynchronous indexing is not waited for.
    void encodeWithCoder(pf::KeyedArchiver&) const override;
    static std::shared_ptr<GVTextIndex> initWithCoder(pf::KeyedUnarchiver&);
    static pf::KeyedUnarchiver::ClassList archiveClasses();
    // Null (and the error) for an archive that is not a valid index.
    static std::shared_ptr<GVTextIndex> indexFromArchive(const pf::Data&, pf::ErrorRef* error = nullptr);
    pf::Data archivedData(pf::ErrorRef* error = nullptr) const;

    // The process-wide registry of named indexes; a memory warning empties it.
    static std::shared_ptr<GVTextIndex> textIndexWithName(const pf::String& name);
    static void addTextIndex(const std::shared_ptr<GVTextIndex>&, const pf::String& name);
    static void removeTextIndexWithName(const pf::String& name);

    pf::String className() const override { return "GVTextIndex"; }

private:
    GVTextIndex(int32_t caseRule, std::shared_ptr<GVLibraryFragmentFilter>);
    static void initializeClass();
    static void lowMemoryWarning();

    pf::dispatch::Group indexingDispatchGroup();
    void indexDispatchGroupDispatchToQueue(const std::shared_ptr<pf::dispatch::Queue>&, std::function<void()> block);
    void waitAndCleanupDispatchGroup();
    void addTextUnit(const pf::String& text, const pf::String& identifier);

    int32_t m_caseRule;
    std::shared_ptr<GVLibraryFragmentFilter> m_library;
    mutable std::recursive_mutex m_monitor;
    std::optional<pf::dispatch::Group> m_indexingDispatchGroup;
    pf::RecursiveLock m_indexingDispatchGroupLock;
};
