#include "tools/voxlet-host/HostScenarioSchema.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/JSONWriter.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Checks one value found at `path`; false with the reason in `error`.
using Check = std::function<bool(const pf::Value&, const std::string& path, std::string& error)>;
using Fields = std::vector<std::pair<const char*, Check>>;

std::string shown(const pf::Value& value)
{
    constexpr size_t longest = 40;
    std::string text = pf::JSONWriter::stringFromValue(value);
    if (text.size() > longest)
        text = text.substr(0, longest - 3) + "...";
    return text;
}

bool refuse(const std::string& path, const char* expected, const pf::Value& value, std::string& error)
{
    error = path + " must be " + expected + ", not " + shown(value);
    return false;
}

Check simple(bool (*accepts)(const pf::Value&), const char* expected)
{
    return [accepts, expected](const pf::Value& value, const std::string& path, std::string& error) {
        return accepts(value) || refuse(path, expected, value, error);
    };
}

Check text()
{
    return simple([](const pf::Value& value) { return value.isString(); }, "a string");
}

Check textOrNull()
{
    return simple([](const pf::Value& value) { return value.isString() || value.isNull(); }, "a string or null");
}

Check flag()
{
    return simple([](const pf::Value& value) { return value.isBool(); }, "true or false");
}

Check dictionary()
{
    return simple([](const pf::Value& value) { return value.isDictionary(); }, "a dictionary");
}

Check seconds()
{
    return simple(
        [](const pf::Value& value) {
            if (!value.isNumber() || value.isBool())
                return false;
            double number = value.doubleValue();
            return std::isfinite(number) && number >= 0 && number <= HostScenarioSchema::maximumDelay;
        },
        "a number of seconds from 0 to 86400");
}

// A whole number from `lowest` to `highest`, written as an integer or as a real without a fraction.
bool isWholeNumber(const pf::Value& value, int64_t lowest, uint64_t highest)
{
    switch (value.kind()) {
    case pf::Value::Kind::Int64: {
        int64_t number = value.int64Value();
        return number >= lowest && (number < 0 || uint64_t(number) <= highest);
    }
    case pf::Value::Kind::UInt64:
        return value.uint64Value() <= highest;
    case pf::Value::Kind::Double: {
        double number = value.doubleValue();
        return std::isfinite(number) && std::trunc(number) == number && number >= double(lowest)
            && number <= double(highest);
    }
    default:
        return false;
    }
}

Check wholeNumber(int64_t lowest, uint64_t highest, const char* expected)
{
    return [lowest, highest, expected](const pf::Value& value, const std::string& path, std::string& error) {
        return isWholeNumber(value, lowest, highest) || refuse(path, expected, value, error);
    };
}

Check count()
{
    return wholeNumber(0, std::numeric_limits<uint64_t>::max(), "a whole number from 0");
}

Check unsigned32()
{
    return wholeNumber(0, UINT32_MAX, "a whole number from 0 to 4294967295");
}

// A command status is a 32-bit value that callers read as signed or unsigned.
Check status()
{
    return wholeNumber(INT32_MIN, UINT32_MAX, "a whole number from -2147483648 to 4294967295");
}

Check choice(std::initializer_list<const char*> names, const char* expected)
{
    std::vector<pf::String> choices(names.begin(), names.end());
    return [choices, expected](const pf::Value& value, const std::string& path, std::string& error) {
        for (const auto& name : choices) {
            if (value.isString() && value.stringValue() == name)
                return true;
        }
        return refuse(path, expected, value, error);
    };
}

Check listOf(Check element, const char* expected)
{
    return [element, expected](const pf::Value& value, const std::string& path, std::string& error) {
        if (!value.isArray())
            return refuse(path, expected, value, error);
        const auto& list = value.arrayValue();
        for (size_t index = 0; index < list.size(); ++index) {
            if (!element(list[index], path + "[" + std::to_string(index) + "]", error))
                return false;
        }
        return true;
    };
}

std::string joined(const std::string& path, const pf::String& key)
{
    return path.empty() ? key.utf8() : path + "." + key.utf8();
}

// A dictionary that holds only the given keys, each checked, and every required one.
Check object(Fields fields, std::vector<const char*> required = {})
{
    return [fields = std::move(fields), required = std::move(required)](
               const pf::Value& value, const std::string& path, std::string& error) {
        if (!value.isDictionary())
            return refuse(path, "a dictionary", value, error);
        const auto& dictionary = value.dictionaryValue();
        for (const auto& [key, element] : dictionary) {
            const Check* check = nullptr;
            for (const auto& [name, fieldCheck] : fields) {
                if (key == name)
                    check = &fieldCheck;
            }
            if (!check) {
                // The key is outside text: quoted, so that the reason stays one line.
                error = (path.empty() ? std::string("the scenario") : path) + " holds an unknown key "
                    + shown(pf::Value(key));
                return false;
            }
            if (!(*check)(element, joined(path, key), error))
                return false;
        }
        for (const char* name : required) {
            if (!dictionary.contains(name)) {
                error = joined(path, name) + " is missing";
                return false;
            }
        }
        return true;
    };
}

// An error answer: a code of the service's own domain, or a domain and a code.
Check errorAnswer()
{
    auto details = object({ { "domain", text() }, { "code", wholeNumber(INT64_MIN, INT64_MAX, "a whole number") } });
    return [details](const pf::Value& value, const std::string& path, std::string& error) {
        if (value.isDictionary())
            return details(value, path, error);
        return isWholeNumber(value, INT64_MIN, INT64_MAX)
            || refuse(path, "an error code or a dictionary with a domain and a code", value, error);
    };
}

// The answers scripted for one operation: a rule, or a list of rules tried in order.
Check rules(Fields answerFields)
{
    Fields fields { { "comment", text() }, { "times", count() }, { "silent", flag() }, { "delay", seconds() } };
    fields.insert(fields.end(), answerFields.begin(), answerFields.end());
    auto rule = object(std::move(fields));
    auto list = listOf(rule, "a rule or a list of rules");
    return [rule, list](const pf::Value& value, const std::string& path, std::string& error) {
        return value.isDictionary() ? rule(value, path, error) : list(value, path, error);
    };
}

const Check& scenarioCheck()
{
    static const Check check = [] {
        auto strings = listOf(text(), "a list of strings");
        auto device = object(
            { { "uid", text() }, { "name", text() }, { "remoteControllable", flag() }, { "groupLeader", flag() } },
            { "uid" });
        auto externalDevice = object({ { "origin", text() },
            { "connection", choice({ "connected", "failed", "silent" }, "\"connected\", \"failed\" or \"silent\"") },
            { "delay", seconds() } });
        auto endpoint = object({ { "identifier", text() }, { "name", text() }, { "devices", strings },
                                   { "externalDevice", externalDevice }, { "proxyGroupPlayer", flag() } },
            { "identifier" });
        auto batch = object({ { "endpoints", strings }, { "delay", seconds() } });
        auto securityConnection
            = object({ { "answers", choice({ "answer", "silent", "fail" }, "\"answer\", \"silent\" or \"fail\"") },
                { "key", text() }, { "present", flag() }, { "delay", seconds() } });
        auto failing = rules({ { "error", errorAnswer() } });

        return object({
            { "comment", text() },
            { "localOrigin", object({ { "identifier", text() }, { "name", text() } }) },
            { "devices", listOf(device, "a list of devices") },
            { "endpoints", listOf(endpoint, "a list of endpoints") },
            { "discovery", listOf(batch, "a list of discovery batches") },
            { "systemMediaApplication", text() },
            { "olderMusicApplicationIsSystemMediaApplication", flag() },
            { "audioAccessory", flag() },
            { "encodesPlaybackQueues", flag() },
            { "securityConnection", securityConnection },
            { "send",
                rules({ { "to",
                            choice({ "application", "nowPlaying", "player", "group" },
                                "\"application\", \"nowPlaying\", \"player\" or \"group\"") },
                    { "command", unsigned32() }, { "origin", text() }, { "bundle", textOrNull() },
                    { "player", textOrNull() }, { "sendError", unsigned32() },
                    { "statuses", listOf(status(), "a list of statuses") }, { "error", errorAnswer() } }) },
            { "pairingIdentity", rules({ { "value", text() } }) },
            { "groupLeader", rules({ { "endpoint", text() }, { "error", errorAnswer() } }) },
            { "search", rules({ { "features", unsigned32() }, { "error", errorAnswer() } }) },
            { "activeSystemEndpoint", failing },
            { "removeActiveSystemEndpoint", failing },
            { "sharedAudioPresentation", failing },
            { "routePicker", failing },
            { "audioSessionCategory", failing },
            { "nowPlayingClient",
                rules({ { "origin", text() }, { "clientBundle", text() }, { "error", errorAnswer() } }) },
            { "supportedCommands",
                rules({ { "origin", text() }, { "commands", listOf(unsigned32(), "a list of commands") } }) },
            { "nowPlayingInfo", rules({ { "origin", text() }, { "info", dictionary() } }) },
        });
    }();
    return check;
}

} // namespace

bool HostScenarioSchema::check(const pf::Value& scenario, std::string& error)
{
    if (!scenario.isDictionary()) {
        error = "the scenario must be a dictionary, not " + shown(scenario);
        return false;
    }
    return scenarioCheck()(scenario, std::string(), error);
}
