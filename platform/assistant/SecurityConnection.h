#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <functional>
#include <memory>

namespace pf {

// The assistant services' security connection, which turns route identifiers into the opaque tokens the assistant
// hands around and back. Tokens are keyed and authenticated: a token made under another key, or altered, does not
// decode. Equal inputs give equal tokens under one key.
//
// A scripted stand-in. Its scenario is a dictionary:
//   "present": bool (default true; false: the assistant services offer no connection class)
//   "answers": "answer" | "silent" | "fail" (default "answer")    "delay": seconds before each answer
//   "key":     base64 of at least 16 bytes (default: a random key made once per process)
class SecurityConnection : public Object {
public:
    enum Procedure : int32_t { Encode = 1, Decode = 2 };
    enum ErrorCode : int64_t { ProcessingFailed = 1, MalformedToken = 2, UnknownProcedure = 3 };
    static constexpr const char* errorDomain = "SecurityConnectionErrorDomain";
    static constexpr size_t minimumKeyLength = 16;

    // A new connection, or null when the platform has no connection class (the scenario says it is absent).
    static std::shared_ptr<SecurityConnection> create();

    // Answers (bytes, none) or (none, error) once, on the connection's own queue; nothing at all when the scenario
    // makes the connection silent.
    void processData(const Data&, int32_t procedure, std::function<void(const Data&, ErrorRef)> completion);

    // Drops every request not answered yet: none of them answers, now or later. Waits for an answer that is already
    // running, so that nothing runs for this connection once it returns. Never call it from a completion.
    void invalidate();

    static bool configure(const Value& scenario, ErrorRef* error = nullptr);
    // Present, answering, under the process's random key; clears the record.
    static void reset();
    // Each call as { "call": "processData", "procedure": n, "length": bytes }.
    static Array record();
    // How many answers (bytes or errors) connections have started to give since the last reset.
    static uint64_t answerCount();

    // The transformation itself, under the current key, without a connection: for callers that play the assistant's
    // part (tests, the stand-in host). Null with an error on a malformed token.
    static Data transform(const Data&, int32_t procedure, ErrorRef* error = nullptr);

    String className() const override { return "SecurityConnection"; }

    SecurityConnection();

private:
    dispatch::QueueRef m_queue;
    std::shared_ptr<std::atomic<bool>> m_invalidated;
};

} // namespace pf
