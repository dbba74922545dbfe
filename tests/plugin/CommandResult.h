/*
 * Reduces a result dictionary to its class, error code and reason, so that tests compare plain
 * values and a mismatch prints readably. Other keys of the dictionary are dropped, so two answers
 * that differ only there compare equal.
 */
#pragma once

#include "platform/foundation/Dictionary.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

// The result dictionary as the assistant reads it.
struct CommandResult {
    std::string kind;
    std::optional<int64_t> errorCode;
    std::string reason;
    bool operator==(const CommandResult&) const = default;

    static CommandResult of(const pf::Dictionary& dictionary)
    {
        CommandResult result { dictionary["class"].stringValue().utf8(), std::nullopt,
            dictionary["reason"].stringValue().utf8() };
        // A missing code stays nullopt, so a failure without a code is not equal to one that
        // carries code 0.
        if (dictionary.contains("errorCode"))
            result.errorCode = dictionary["errorCode"].int64Value();
        return result;
    }
    static CommandResult succeeded() { return { "AssistantCommandSucceeded", std::nullopt, "" }; }
    static CommandResult failed() { return { "AssistantCommandFailed", std::nullopt, "" }; }
    static CommandResult failedWith(int64_t code) { return { "AssistantCommandFailed", code, "" }; }
};

inline std::ostream& operator<<(std::ostream& out, const CommandResult& result)
{
    out << result.kind;
    if (result.errorCode)
        out << " code " << *result.errorCode;
    if (!result.reason.empty())
        out << " reason \"" << result.reason << "\"";
    return out;
}
