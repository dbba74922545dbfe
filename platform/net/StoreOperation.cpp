/*
 * Runs store requests against scripted answers and reports the outcome to a delegate. main()
 * passes the request to StoreService::answerRequest(), which records it, waits while the service
 * is held and takes the URL's next answer; main() then turns that into delegate calls. The
 * operation's accessors lock for one field at a time, so main() sees no joint snapshot, and
 * settings should be in place before it starts. The service has its own mutex over scripts, record
 * and hold state.
 */
#include "platform/net/StoreOperation.h"

#include "platform/dispatch/Testing.h"
#include "platform/plist/PropertyList.h"

#include <chrono>

namespace pf::net {

const String& StoreURLOperation::errorDomain()
{
    static const String domain("StoreErrorDomain");
    return domain;
}

std::shared_ptr<const StoreRequestProperties> StoreURLOperation::requestProperties() const
{
    std::lock_guard lock(m_mutex);
    // Hands out shared ownership, so main() can go on using the properties even if a setter
    // replaces them meanwhile.
    return m_requestProperties;
}

void StoreURLOperation::setRequestProperties(std::shared_ptr<const StoreRequestProperties> properties)
{
    std::lock_guard lock(m_mutex);
    m_requestProperties = std::move(properties);
}

std::shared_ptr<const StorePropertyListResponseProvider> StoreURLOperation::dataProvider() const
{
    std::lock_guard lock(m_mutex);
    return m_dataProvider;
}

void StoreURLOperation::setDataProvider(std::shared_ptr<const StorePropertyListResponseProvider> provider)
{
    std::lock_guard lock(m_mutex);
    m_dataProvider = std::move(provider);
}

std::shared_ptr<const StoreAuthenticationContext> StoreURLOperation::authenticationContext() const
{
    std::lock_guard lock(m_mutex);
    return m_authenticationContext;
}

void StoreURLOperation::setAuthenticationContext(std::shared_ptr<const StoreAuthenticationContext> context)
{
    std::lock_guard lock(m_mutex);
    m_authenticationContext = std::move(context);
}

std::shared_ptr<StoreURLOperationDelegate> StoreURLOperation::delegate() const
{
    std::lock_guard lock(m_mutex);
    // Null once the delegate is gone, as the operation does not keep it alive.
    return m_delegate.lock();
}

void StoreURLOperation::setDelegate(const std::shared_ptr<StoreURLOperationDelegate>& delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

bool StoreURLOperation::shouldMessageMainThread() const
{
    std::lock_guard lock(m_mutex);
    return m_shouldMessageMainThread;
}

void StoreURLOperation::setShouldMessageMainThread(bool value)
{
    std::lock_guard lock(m_mutex);
    m_shouldMessageMainThread = value;
}

bool StoreURLOperation::needsAuthentication() const
{
    std::lock_guard lock(m_mutex);
    return m_needsAuthentication;
}

void StoreURLOperation::setNeedsAuthentication(bool value)
{
    std::lock_guard lock(m_mutex);
    m_needsAuthentication = value;
}

void StoreURLOperation::main()
{
    auto properties = requestProperties();
    // Ends silently: nothing is recorded and the delegate hears nothing. Cancellation is not
    // looked at again after this.
    if (isCancelled() || !properties)
        return;
    // May block while the service is held, so m_mutex is not held across the call and the setters
    // stay usable.
    auto answer = StoreService::shared().answerRequest(
        properties->request(), authenticationContext() != nullptr || needsAuthentication());
    // Fetched only after the answer, so a request without a delegate is still recorded, and a
    // delegate set during the wait is the one told. The strong pointer keeps it alive through the
    // calls below.
    auto target = delegate();
    if (!target)
        return;
    // Comes before the status is read: an answer with both "error" 16 and a status reports only
    // failure 16, with no response.
    if (const Value* code = answer.get("error")) {
        target->operationFailedWithError(*this, Error::make(errorDomain(), code->int64Value()));
        return;
    }
    int64_t status = answer["status"].int64Value(200);
    target->operationDidReceiveResponse(*this, HTTPURLResponse { properties->url(), status });
    // Only a 404 without output fails here, after its response was reported. A 404 with output
    // finishes normally, and a 511 without output finishes with an empty dictionary.
    if (status == 404 && !answer.contains("output")) {
        target->operationFailedWithError(*this, Error::make(errorDomain(), 404));
        return;
    }
    target->operationFinishedWithOutput(*this, answer.contains("output") ? answer["output"] : Value(Dictionary {}));
}

StoreService& StoreService::shared()
{
    static StoreService service;
    static std::once_flag registered;
    // call_once registers the reset hook a single time even when several threads make the first
    // call together.
    std::call_once(
        registered, [] { pf::testing::registerSharedInstanceReset("pf::net::StoreService", [] { service.reset(); }); });
    return service;
}

void StoreService::setAnswers(const URL& url, std::vector<Dictionary> answers)
{
    std::lock_guard lock(m_mutex);
    for (auto& [scriptURL, script] : m_scripts) {
        if (scriptURL == url) {
            // Replacing a script also restarts it, so the next request gets the first of the new
            // answers.
            script = Script { std::move(answers), 0 };
            return;
        }
    }
    m_scripts.emplace_back(url, Script { std::move(answers), 0 });
}

void StoreService::apply(const Dictionary& scenario)
{
    for (const auto& [urlText, answers] : scenario) {
        std::vector<Dictionary> list;
        for (const auto& answer : answers.arrayValue())
            list.push_back(answer.dictionaryValue());
        setAnswers(URL::fromString(urlText), std::move(list));
    }
}

std::vector<StoreRequestRecord> StoreService::record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

void StoreService::reset()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
    m_record.clear();
    // Lets held requests go as well. They pick their answer after waking, so with the scripts
    // cleared they get the 404 fallback unless new answers were set first. m_heldCount is left
    // alone, as each waiter lowers it itself.
    m_holding = false;
    m_released.notify_all();
}

void StoreService::setHolding(bool holding)
{
    std::lock_guard lock(m_mutex);
    m_holding = holding;
    if (!holding)
        m_released.notify_all();
}

size_t StoreService::heldRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_heldCount;
}

Dictionary StoreService::answerRequest(const StoreURLRequest& request, bool authenticated)
{
    StoreRequestRecord entry { request.url, request.method, request.headers["Content-Type"].stringValue(),
        authenticated, Value() };
    // Parsed before the lock is taken, so a large body does not hold up other requests.
    if (!request.body.isNull() && !request.body.isEmpty())
        entry.body = PropertyList::valueFromData(request.body);
    std::unique_lock lock(m_mutex);
    // Recorded before the wait, so a test can see a held request in record().
    m_record.push_back(std::move(entry));
    if (m_holding) {
        ++m_heldCount;
        // Waiting releases m_mutex, so setHolding(), reset() and record() can run meanwhile. The
        // predicate guards against spurious wake-ups; after 10 seconds the request goes on even if
        // still held.
        m_released.wait_for(lock, std::chrono::seconds(10), [this] { return !m_holding; });
        --m_heldCount;
    }
    for (auto& [url, script] : m_scripts) {
        // An empty list counts as no script. The check also protects size() - 1 below, which would
        // wrap around for an empty list.
        if (url != request.url || script.answers.empty())
            continue;
        // With two answers, next runs 0, 1, 2 and the index 0, 1, 1: from then on next stays at 2
        // and the last answer repeats.
        size_t index = std::min(script.next, script.answers.size() - 1);
        script.next = index + 1;
        return script.answers[index];
    }
    // main() turns this into a 404 response followed by a failure with code 404.
    return Dictionary { { "status", Value(404) } };
}

} // namespace pf::net
