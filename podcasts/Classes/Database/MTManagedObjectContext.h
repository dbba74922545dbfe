#pragma once

#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The context class of the library's six contexts. It adds to the platform context:
// - a guard: a private-queue context raises InternalInconsistencyException "Fetch request is not being run within a
//   performBlock!" for a fetch, count, lookup, insert, delete or reset made off its own queue;
// - an exit: an error of code 259 (a store file that is corrupt) from a fetch, count or lookup ends the process at
//   once with status 0, through the process-exit hook;
// - upkeep of the context's uuid cache on deletes and resets;
// - an error-level log line when the main thread waits on a private-queue context.
class MTManagedObjectContext : public pf::ManagedObjectContext {
public:
    using ProcessExitHook = void (*)(int status);

    explicit MTManagedObjectContext(pf::ConcurrencyType);
    static std::shared_ptr<MTManagedObjectContext> create(pf::ConcurrencyType);

    // 0 for the main-queue context, 1 for the private-queue ones; the library's own mark.
    int64_t type() const { return m_type; }
    void setType(int64_t type) { m_type = type; }

    std::optional<pf::Array> executeFetchRequest(const pf::FetchRequest&, pf::ErrorRef* error = nullptr) override;
    uint64_t countForFetchRequest(const pf::FetchRequest&, pf::ErrorRef* error = nullptr) override;
    pf::ManagedObjectRef existingObjectWithID(const pf::ManagedObjectIDRef&, pf::ErrorRef* error = nullptr) override;
    pf::ManagedObjectRef objectRegisteredForID(const pf::ManagedObjectIDRef&) override;
    pf::ManagedObjectRef objectWithID(const pf::ManagedObjectIDRef&) override;
    void insertObject(const pf::ManagedObjectRef&) override;
    void deleteObject(const pf::ManagedObjectRef&) override;
    void reset() override;
    void performBlockAndWait(const std::function<void()>&) override;
    void performBlock(std::function<void()>) override;

    // Raises unless the caller may use this context here.
    void validateConcurencyType() const;
    // Whether the calling code runs on this context's queue or on one of the store's internal SQL queues.
    bool _isInternalGrafelQueue() const;
    // Runs callback with a fresh error slot; handles the error it reports (see the class comment) and hands any
    // other error to the caller's slot.
    void handleError(pf::ErrorRef* error, const std::function<void(pf::ErrorRef*)>& callback);

    void seedCacheWithObjectsInEntity(const pf::String& entityName, const pf::PredicateRef&);
    void seedCacheWithObjectsInEntityPredicateFormat(
        const pf::String& entityName, const pf::String& predicateFormat, const std::vector<pf::Value>& arguments);

    // What ends the process on error 259: std::_Exit by default, so that no exit handler or destructor runs.
    // Tests put their own hook in; null restores the default. Answers the previous hook.
    static ProcessExitHook setProcessExitHook(ProcessExitHook);

    pf::String className() const override { return "MTManagedObjectContext"; }

private:
    int64_t m_type { 0 };
};

using MTManagedObjectContextRef = std::shared_ptr<MTManagedObjectContext>;
