/*
 * Stores text units in a fragment filter that answers which of them may match a query, and keeps a
 * process-wide table of named indexes. Text enters either at once or through a closure on the
 * global queue, tracked by a dispatch group; queries, counts and archiving read the same library
 * under the same monitor. Each queued closure owns a reference, so an index outlives its pending
 * work. The table has a lock of its own, and indexes leaving it are released after that lock.
 */
#include "framework/Indexing/GVTextIndex.h"

#include "framework/Utilities/String+GVAdditions.h"
#include "platform/dispatch/Once.h"
#include "platform/foundation/Format.h"
#include "platform/log/SystemLog.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <map>

namespace {

// The index whose asynchronous closure runs on this thread, if any: its destruction there must not wait for the
// group the closure itself belongs to.
thread_local const GVTextIndex* t_indexInClosure = nullptr;

// Marks an index as running its closure on this thread, then puts back the earlier mark, so nested
// scopes unwind in order. The destructor of GVTextIndex tests this mark.
class ClosureScope {
public:
    explicit ClosureScope(const GVTextIndex* index)
        : m_previous(t_indexInClosure)
    {
        t_indexInClosure = index;
    }
    ~ClosureScope() { t_indexInClosure = m_previous; }

private:
    const GVTextIndex* m_previous;
};

struct Registry {
    std::recursive_mutex monitor;
    // Unset until the first addTextIndex. After a memory warning it is set but empty, so lookups
    // must handle both states.
    std::optional<std::map<pf::String, std::shared_ptr<GVTextIndex>>> indexes;
};

Registry& registry()
{
    static Registry* shared = new Registry; // process-wide, never destroyed
    return *shared;
}

GVLibraryFilterSpecification defaultLibrarySpecification()
{
    return { 1.0, 1, 4 };
}

} // namespace

// Registers the memory-warning observer once per process. Construction, lookup and addTextIndex
// all come through here, so the observer is in place before the table can hold an entry.
void GVTextIndex::initializeClass()
{
    static pf::dispatch::Once once;
    once.call([] {
        pf::NotificationCenter::defaultCenter()->addObserver(pf::ApplicationDidReceiveMemoryWarningNotification,
            nullptr, nullptr, [](const pf::Notification&) { lowMemoryWarning(); });
    });
}

void GVTextIndex::lowMemoryWarning()
{
    std::map<pf::String, std::shared_ptr<GVTextIndex>> dropped;
    {
        std::lock_guard lock(registry().monitor);
        if (registry().indexes)
            dropped.swap(*registry().indexes);
    }
    // Released outside the class lock: a last reference may run an index's destruction.
}

std::shared_ptr<GVTextIndex> GVTextIndex::create(int32_t caseRule)
{
    return std::make_shared<GVTextIndex>(caseRule);
}

GVTextIndex::GVTextIndex(int32_t caseRule)
    : GVTextIndex(caseRule, std::make_shared<GVLibraryFragmentFilter>(defaultLibrarySpecification()))
{
}

// Fresh and unarchived indexes both end up here. The library must not be null, since indexing and
// queries dereference it without a test.
GVTextIndex::GVTextIndex(int32_t caseRule, std::shared_ptr<GVLibraryFragmentFilter> library)
    : m_caseRule(caseRule)
    , m_library(std::move(library))
{
    initializeClass();
}

GVTextIndex::~GVTextIndex()
{
    // When the last reference goes inside one of our own closures, the group still counts that closure: waiting
    // would wait for ever. Every other closure holds a reference, so none is pending then.
    if (t_indexInClosure != this)
        waitAndCleanupDispatchGroup();
}

// Makes the group on demand, which is what lets an index take new work after closeIndex has
// removed the previous group.
pf::dispatch::Group GVTextIndex::indexingDispatchGroup()
{
    std::lock_guard lock(m_indexingDispatchGroupLock);
    if (!m_indexingDispatchGroup)
        m_indexingDispatchGroup.emplace();
    return *m_indexingDispatchGroup;
}

void GVTextIndex::indexDispatchGroupDispatchToQueue(
    const std::shared_ptr<pf::dispatch::Queue>& queue, std::function<void()> block)
{
    // Held from fetching the group until the closure has joined it; otherwise
    // waitAndCleanupDispatchGroup could take the group in between and miss this closure.
    // indexingDispatchGroup takes the same lock again, so it has to be recursive.
    std::lock_guard lock(m_indexingDispatchGroupLock);
    indexingDispatchGroup().async(queue, std::move(block));
}

void GVTextIndex::waitAndCleanupDispatchGroup()
{
    // The group is taken out under its lock and waited for without it, so that an indexing call holding the
    // monitor can still reach the lock while the closures it would otherwise block finish.
    std::optional<pf::dispatch::Group> group;
    {
        std::lock_guard lock(m_indexingDispatchGroupLock);
        group.swap(m_indexingDispatchGroup);
    }
    // No group means nothing was queued since the last cleanup, so there is nothing to wait for.
    if (group)
        group->wait();
}

void GVTextIndex::closeIndex()
{
    waitAndCleanupDispatchGroup();
}

// Callers hold m_monitor; this method takes no lock itself.
void GVTextIndex::addTextUnit(const pf::String& text, const pf::String& identifier)
{
    auto document = String_GVAdditions::stringByConvertingNewlineCharacterSetToSpace(text);
    // Must match the folding in candidateIdentifiersForStringQuery: under this rule "Blue Sky" is
    // stored as "blue sky", and the query "Blue" is looked up as "blue".
    if (m_caseRule == GVTextIndexCaseRuleFoldToLowerCase)
        document = document.lowercase();
    m_library->addDocument(document, identifier);
}

void GVTextIndex::indexTextUnit(const pf::String& text, const pf::String& identifier, bool indexSynchronously)
{
    std::lock_guard lock(m_monitor);
    if (indexSynchronously) {
        addTextUnit(text, identifier);
        return;
    }
    // The closure needs a strong reference, so the index must already be owned by a shared_ptr
    // when indexing asynchronously.
    auto self = std::static_pointer_cast<GVTextIndex>(shared_from_this());
    indexDispatchGroupDispatchToQueue(pf::dispatch::Queue::global(), [self, text, identifier]() mutable {
        // Moves ownership out of the closure so that a last reference goes at the reset below,
        // while the thread is still marked. Left in the closure, it would go after the mark was
        // removed, and the destructor would wait for the group that still counts this closure.
        auto index = std::move(self);
        ClosureScope scope(index.get());
        {
            std::lock_guard lock(index->m_monitor);
            index->addTextUnit(text, identifier);
        }
        // Comes after the inner block because the monitor is a member of the index and must be
        // unlocked before the index can be destroyed. It is explicit because scope, declared later
        // than index, would otherwise end first.
        index.reset();
    });
}

bool GVTextIndex::containsTextUnitWithIdentifier(const pf::String& identifier) const
{
    std::lock_guard lock(m_monitor);
    return m_library->containsDocumentWithIdentifier(identifier);
}

// Units whose closures have not run yet are not counted; the same holds for the other read
// methods.
uint64_t GVTextIndex::textUnitCount() const
{
    std::lock_guard lock(m_monitor);
    return m_library->documentCount();
}

std::vector<pf::String> GVTextIndex::allIdentifiers() const
{
    std::lock_guard lock(m_monitor);
    return m_library->allIdentifiers();
}

bool GVTextIndex::isEmpty() const
{
    std::lock_guard lock(m_monitor);
    return m_library->documentCount() == 0;
}

GVIdentifierSet GVTextIndex::candidateIdentifiersForStringQuery(const pf::String& query) const
{
    // Locked again by candidateIdentifiersForStringQueries, which works because the monitor is
    // recursive.
    std::lock_guard lock(m_monitor);
    switch (m_caseRule) {
    case GVTextIndexCaseRuleKeepCase:
        return candidateIdentifiersForStringQueries({ query });
    case GVTextIndexCaseRuleFoldToLowerCase:
        return candidateIdentifiersForStringQueries({ query.lowercase() });
    default:
        // For "paris" this tries "paris", "PARIS", "Paris" and "paris" again; the repeat adds
        // nothing to the union.
        return candidateIdentifiersForStringQueries(
            { query.lowercase(), query.uppercase(), query.capitalized(), query });
    }
}

// Returns the union over the queries, not the intersection: results {a, b} and {b, c} give {a, b,
// c}. An empty list gives an empty set.
GVIdentifierSet GVTextIndex::candidateIdentifiersForStringQueries(const std::vector<pf::String>& queries) const
{
    std::lock_guard lock(m_monitor);
    GVIdentifierSet candidates;
    for (auto& query : queries) {
        auto found = m_library->candidateIdentifiersForQuery(query);
        if (candidates.empty())
            candidates = std::move(found);
        else
            candidates.insert(found.begin(), found.end());
    }
    return candidates;
}

void GVTextIndex::encodeWithCoder(pf::KeyedArchiver& archiver) const
{
    std::lock_guard lock(m_monitor);
    // Both keys must stay the same as those initWithCoder reads.
    archiver.encodeInt32(m_caseRule, "caseRule");
    archiver.encodeObject(m_library.get(), "library");
}

std::shared_ptr<GVTextIndex> GVTextIndex::initWithCoder(pf::KeyedUnarchiver& coder)
{
    auto library = coder.decodeObjectOfClass<GVLibraryFragmentFilter>("library");
    if (!library) {
        coder.failWithError(nullptr);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<GVTextIndex>(new GVTextIndex(coder.decodeInt32("caseRule"), std::move(library)));
}

pf::KeyedUnarchiver::ClassList GVTextIndex::archiveClasses()
{
    pf::KeyedUnarchiver::ClassList classes;
    // The library is decoded as a nested object, so its classes have to be allowed along with this
    // one.
    GVLibraryFragmentFilter::allowInArchives(classes);
    classes.allow("GVTextIndex", [](pf::KeyedUnarchiver& coder) -> pf::CodingRef { return initWithCoder(coder); });
    return classes;
}

std::shared_ptr<GVTextIndex> GVTextIndex::indexFromArchive(const pf::Data& data, pf::ErrorRef* error)
{
    return pf::KeyedUnarchiver::unarchivedObjectOfClass<GVTextIndex>(archiveClasses(), data, error);
}

pf::Data GVTextIndex::archivedData(pf::ErrorRef* error) const
{
    return pf::KeyedArchiver::archivedData(*this, error);
}

// The caller gets its own reference, so the index stays usable even if a memory warning or a
// removal then takes it out of the table.
std::shared_ptr<GVTextIndex> GVTextIndex::textIndexWithName(const pf::String& name)
{
    initializeClass();
    std::lock_guard lock(registry().monitor);
    if (!registry().indexes)
        return nullptr;
    auto found = registry().indexes->find(name);
    return found == registry().indexes->end() ? nullptr : found->second;
}

void GVTextIndex::addTextIndex(const std::shared_ptr<GVTextIndex>& index, const pf::String& name)
{
    initializeClass();
    if (!index || name.isNull()) {
        auto client = pf::SystemLog::open("GVTextIndex", "com.vornel.podcasts.gvframeworks");
        pf::SystemLogMessage message;
        message.set("Message",
            pf::format("Warning : Missing parameters in %s (%@, %@)", "+[GVTextIndex addTextIndex:withName:]",
                index ? index->description() : pf::String("(null)"), name.isNull() ? pf::String("(null)") : name));
        message.set("Level", "4");
        client->send(message);
        return;
    }
    // Declared before the lock so that it is destroyed after the unlock: releasing the replaced
    // index may run its destructor.
    std::shared_ptr<GVTextIndex> replaced;
    std::lock_guard lock(registry().monitor);
    if (!registry().indexes)
        registry().indexes.emplace();
    auto& slot = (*registry().indexes)[name];
    replaced = std::move(slot);
    slot = index;
}

void GVTextIndex::removeTextIndexWithName(const pf::String& name)
{
    if (name.isNull())
        return;
    std::shared_ptr<GVTextIndex> removed;
    std::lock_guard lock(registry().monitor);
    if (!registry().indexes)
        return;
    auto found = registry().indexes->find(name);
    if (found == registry().indexes->end())
        return;
    // Moved out first, so that erase does not drop the reference under the lock; removed lets it
    // go after the unlock.
    removed = std::move(found->second);
    registry().indexes->erase(found);
}
