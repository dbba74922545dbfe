#pragma once

#include "platform/dispatch/Operation.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pf::net {

// A request as the store framework takes it: where, how and what to post.
struct StoreURLRequest {
    URL url;
    String method { "GET" };
    Dictionary headers;
    Data body;
};

// The request part of a store operation, made from a URL request.
class StoreRequestProperties : public Object {
public:
    explicit StoreRequestProperties(StoreURLRequest request)
        : m_request(std::move(request))
    {
    }
    const StoreURLRequest& request() const { return m_request; }
    const pf::URL& url() const { return m_request.url; }
    String className() const override { return "StoreRequestProperties"; }

private:
    StoreURLRequest m_request;
};

// Parses the response body as a property list. The switches only say what the real provider would do besides.
class StorePropertyListResponseProvider : public Object {
public:
    bool shouldPostFooterSectionChanged { true };
    bool shouldProcessDialogs { true };
    bool shouldTriggerDownloads { true };
    String className() const override { return "StorePropertyListResponseProvider"; }
};

// Asks the store to sign the request for one account.
class StoreAuthenticationContext : public Object {
public:
    StoreAuthenticationContext(uint64_t accountIdentifier, int64_t promptStyle)
        : m_accountIdentifier(accountIdentifier)
        , m_promptStyle(promptStyle)
    {
    }
    uint64_t accountIdentifier() const { return m_accountIdentifier; }
    int64_t promptStyle() const { return m_promptStyle; }
    String className() const override { return "StoreAuthenticationContext"; }

private:
    uint64_t m_accountIdentifier;
    int64_t m_promptStyle;
};

struct HTTPURLResponse {
    URL url;
    int64_t statusCode { 200 };
};

class StoreURLOperation;

// What a store operation tells its delegate, on the operation's own thread: the HTTP response first, then either
// the parsed body or a failure (an error of StoreURLOperation::errorDomain with the store's integer code).
class StoreURLOperationDelegate {
public:
    virtual ~StoreURLOperationDelegate() = default;
    virtual void operationDidReceiveResponse(StoreURLOperation&, const HTTPURLResponse&) { }
    virtual void operationFinishedWithOutput(StoreURLOperation&, const Value& output) = 0;
    virtual void operationFailedWithError(StoreURLOperation&, const ErrorRef&) = 0;
};

// The store framework's URL operation: posts its request and reports the answer. There is no server here: the
// answer comes from StoreService's scenario for the request's URL. Once the request has gone out, its answer is
// reported even when the operation was cancelled meanwhile.
class StoreURLOperation : public dispatch::Operation {
public:
    static const String& errorDomain(); // "StoreErrorDomain"

    std::shared_ptr<const StoreRequestProperties> requestProperties() const;
    void setRequestProperties(std::shared_ptr<const StoreRequestProperties>);
    std::shared_ptr<const StorePropertyListResponseProvider> dataProvider() const;
    void setDataProvider(std::shared_ptr<const StorePropertyListResponseProvider>);
    std::shared_ptr<const StoreAuthenticationContext> authenticationContext() const;
    void setAuthenticationContext(std::shared_ptr<const StoreAuthenticationContext>);
    std::shared_ptr<StoreURLOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<StoreURLOperationDelegate>&);
    bool shouldMessageMainThread() const;
    void setShouldMessageMainThread(bool);
    bool needsAuthentication() const;
    void setNeedsAuthentication(bool);

    void main() override;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const StoreRequestProperties> m_requestProperties;
    std::shared_ptr<const StorePropertyListResponseProvider> m_dataProvider;
    std::shared_ptr<const StoreAuthenticationContext> m_authenticationContext;
    std::weak_ptr<StoreURLOperationDelegate> m_delegate;
    bool m_shouldMessageMainThread { true };
    bool m_needsAuthentication { false };
};

// One request as the scripted store saw it.
struct StoreRequestRecord {
    URL url;
    String method;
    String contentType;
    bool authenticated { false }; // an authentication context was given
    Value body; // the body read back as a property list; none when empty or unreadable
};

// The scripted store behind every StoreURLOperation. A scenario maps a URL to a list of answers taken one per call
// (the last one repeats):
//   {"status": 200, "output": {...}}   the HTTP status, then the parsed body
//   {"status": 511}                    the HTTP status only, then an empty output
//   {"error": 16}                      a failure with that store code, without a response
// A URL without a scenario answers status 404 and then fails with code 404. Thread-safe; every request is recorded.
class StoreService {
public:
    static StoreService& shared();

    void setAnswers(const URL&, std::vector<Dictionary> answers);
    // A scenario's "store" dictionary: URL text to an array of answers.
    void apply(const Dictionary& scenario);
    std::vector<StoreRequestRecord> record() const;
    void reset();
    // While held, requests are recorded and then wait (up to 10 real seconds) before they are answered, as a slow
    // server's would; an operation cancelled meanwhile still reports what it got.
    void setHolding(bool);
    // How many requests wait for their answer now.
    size_t heldRequestCount() const;

    // Takes the next answer for the request and records it.
    Dictionary answerRequest(const StoreURLRequest&, bool authenticated);

private:
    StoreService() = default;
    struct Script {
        std::vector<Dictionary> answers;
        size_t next { 0 };
    };
    mutable std::mutex m_mutex;
    std::vector<std::pair<URL, Script>> m_scripts;
    std::vector<StoreRequestRecord> m_record;
    std::condition_variable m_released;
    bool m_holding { false };
    size_t m_heldCount { 0 };
};

} // namespace pf::net
