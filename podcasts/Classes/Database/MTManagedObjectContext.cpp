/*
 * Wraps the platform context's operations with checks and cache upkeep before passing them to the
 * base class. Fetches, counts and lookups by ID, as well as inserts, deletes and resets, first go
 * through validateConcurencyType(). Those that can report an error also run inside handleError(),
 * which picks out the corrupt-file code. Blocks are wrapped by timedBlockForBlock() before they
 * are queued. The uuid cache, reached through ManagedObjectContext_MTAdditions, is filled by the
 * seed methods and trimmed on delete and reset.
 */
#include "podcasts/Classes/Database/MTManagedObjectContext.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Exception.h"
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/Thread+MTAdditions.h"
#include "podcasts/Classes/Database/VextorOSLog.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr int64_t corruptFileErrorCode = 259;

void exitAtOnce(int status)
{
    std::_Exit(status);
}

// Shared by all contexts of the process and atomic, since contexts on different queues may read it
// while it is being replaced.
std::atomic<MTManagedObjectContext::ProcessExitHook> processExitHook { exitAtOnce };

bool hasPrefix(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so this does not scan the
    // rest of the text.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

MTManagedObjectContext::MTManagedObjectContext(pf::ConcurrencyType concurrencyType)
    : pf::ManagedObjectContext(concurrencyType)
{
}

std::shared_ptr<MTManagedObjectContext> MTManagedObjectContext::create(pf::ConcurrencyType concurrencyType)
{
    return std::make_shared<MTManagedObjectContext>(concurrencyType);
}

MTManagedObjectContext::ProcessExitHook MTManagedObjectContext::setProcessExitHook(ProcessExitHook hook)
{
    // The stored hook is thus never null and handleError() can call it unchecked. The previous
    // hook comes back from the same atomic step, ready to be put back later.
    return processExitHook.exchange(hook ? hook : exitAtOnce);
}

bool MTManagedObjectContext::_isInternalGrafelQueue() const
{
    // Accepted by label alone, whichever context or coordinator the queue is working for.
    auto label = pf::dispatch::Queue::currentLabel();
    if (hasPrefix(label, "SQLQueue") || hasPrefix(label, "SQLiteConnection"))
        return true;
    if (currentQueueOwner() == this)
        return true;
    auto* owner = pf::dispatch::Queue::getSpecific(queueSpecificKey());
    // The null check matters for a context without a coordinator: off any marked queue both
    // pointers would be null and compare equal, and the guard would let the call through.
    return owner == this || (owner && owner == persistentStoreCoordinator().get());
}

// Main-queue contexts are not checked. The test uses the concurrency type given at construction,
// not the type() mark.
void MTManagedObjectContext::validateConcurencyType() const
{
    if (concurrencyType() == pf::ConcurrencyType::PrivateQueue && !_isInternalGrafelQueue())
        pf::Exception::raise(
            pf::InternalInconsistencyException, "Fetch request is not being run within a performBlock!");
}

void MTManagedObjectContext::handleError(pf::ErrorRef* error, const std::function<void(pf::ErrorRef*)>& callback)
{
    // A slot of its own makes the error visible here even when the caller passed none.
    pf::ErrorRef reported;
    callback(&reported);
    // The default hook does not return. A replacement may, and then the error goes on to the
    // caller like any other.
    if (reported && reported->code() == corruptFileErrorCode)
        processExitHook.load()(0);
    if (reported)
        pf::setError(error, reported);
}

std::optional<pf::Array> MTManagedObjectContext::executeFetchRequest(
    const pf::FetchRequest& request, pf::ErrorRef* error)
{
    validateConcurencyType();
    std::optional<pf::Array> result;
    handleError(
        error, [&](pf::ErrorRef* slot) { result = pf::ManagedObjectContext::executeFetchRequest(request, slot); });
    return result;
}

uint64_t MTManagedObjectContext::countForFetchRequest(const pf::FetchRequest& request, pf::ErrorRef* error)
{
    validateConcurencyType();
    uint64_t result = NotFound;
    handleError(
        error, [&](pf::ErrorRef* slot) { result = pf::ManagedObjectContext::countForFetchRequest(request, slot); });
    return result;
}

pf::ManagedObjectRef MTManagedObjectContext::existingObjectWithID(
    const pf::ManagedObjectIDRef& objectID, pf::ErrorRef* error)
{
    validateConcurencyType();
    pf::ManagedObjectRef result;
    handleError(
        error, [&](pf::ErrorRef* slot) { result = pf::ManagedObjectContext::existingObjectWithID(objectID, slot); });
    return result;
}

pf::ManagedObjectRef MTManagedObjectContext::objectRegisteredForID(const pf::ManagedObjectIDRef& objectID)
{
    validateConcurencyType();
    return pf::ManagedObjectContext::objectRegisteredForID(objectID);
}

pf::ManagedObjectRef MTManagedObjectContext::objectWithID(const pf::ManagedObjectIDRef& objectID)
{
    validateConcurencyType();
    return pf::ManagedObjectContext::objectWithID(objectID);
}

void MTManagedObjectContext::insertObject(const pf::ManagedObjectRef& object)
{
    validateConcurencyType();
    pf::ManagedObjectContext::insertObject(object);
}

void MTManagedObjectContext::deleteObject(const pf::ManagedObjectRef& object)
{
    // Comes before the null check, so a call off the queue raises even when there is nothing to
    // delete.
    validateConcurencyType();
    if (!object)
        return;
    // Reading the uuid of a fault would load it just to be deleted.
    if (!object->isFault() && object->entity().attribute("uuid")) {
        // The uuid is read while the object is still live, before the base class deletes it.
        auto uuid = object->stringForKey("uuid");
        if (!uuid.isNull())
            ManagedObjectContext_MTAdditions::uuidCache(*this)->removeObjectForKey(uuid);
    }
    pf::ManagedObjectContext::deleteObject(object);
}

void MTManagedObjectContext::reset()
{
    validateConcurencyType();
    // The cache holds IDs noted before the reset, so it is emptied together with the objects.
    ManagedObjectContext_MTAdditions::uuidCache(*this)->removeAllObjects();
    pf::ManagedObjectContext::reset();
}

void MTManagedObjectContext::performBlockAndWait(const std::function<void()>& block)
{
    // Goes by the library's mark, which stays 0 until setType() is called: a private-queue context
    // left unmarked logs nothing. The call only logs and then waits all the same.
    if (Thread_MTAdditions::mt_isMain() && m_type == 1) {
        MTInitializeLogCategories();
        // Checked first so that the call stack is collected only when the line will be written.
        if (MTLogCategoryDatabase.isEnabled(pf::LogLevel::Error))
            MTLogCategoryDatabase.error("Blocking the main thread on a background queue is errorprone:\n %@",
                Error_MTAdditions::callStackSymbols());
    }
    pf::ManagedObjectContext::performBlockAndWait(ManagedObjectContext_MTAdditions::timedBlockForBlock(block));
}

void MTManagedObjectContext::performBlock(std::function<void()> block)
{
    pf::ManagedObjectContext::performBlock(ManagedObjectContext_MTAdditions::timedBlockForBlock(std::move(block)));
}

// Fills the cache from uuid to object ID for the matching rows. It fetches on this context, so a
// private-queue context must be seeded from its own queue. A failed fetch returns quietly and
// leaves the cache as it was.
void MTManagedObjectContext::seedCacheWithObjectsInEntity(
    const pf::String& entityName, const pf::PredicateRef& predicate)
{
    pf::FetchRequest request(entityName);
    request.setPredicate(predicate);
    // Brings the values in with the one fetch; with faults, reading each uuid below could cost a
    // load per object.
    request.setReturnsObjectsAsFaults(false);
    request.setSortDescriptors({});
    auto results = executeFetchRequest(request);
    if (!results)
        return;
    auto cache = ManagedObjectContext_MTAdditions::uuidCache(*this);
    for (auto& value : *results) {
        auto object = value.objectAs<pf::ManagedObject>();
        if (object && object->entity().attribute("uuid"))
            cache->setObject(object->objectID(), object->stringForKey("uuid"));
    }
}

void MTManagedObjectContext::seedCacheWithObjectsInEntityPredicateFormat(
    const pf::String& entityName, const pf::String& predicateFormat, const std::vector<pf::Value>& arguments)
{
    seedCacheWithObjectsInEntity(entityName, pf::Predicate::withFormatArguments(predicateFormat, arguments));
}
