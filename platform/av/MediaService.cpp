/*
 * Holds the current scenario and the record of calls made against it, both behind one mutex.
 * Loading checks a scenario first and then swaps it in whole, so other threads see the old one or
 * the new one, never a mixture. Readers get copies, which stay usable after a later load. Every
 * route into a scenario, whether file, environment variable or reset, ends in the same load step,
 * which also clears the record.
 */
#include "platform/av/MediaService.h"

#include "platform/dispatch/Testing.h"
#include "platform/foundation/JSONReader.h"

#include <cstdlib>

namespace pf {

MediaService& MediaService::shared()
{
    // The instance is never deleted, so it can still be used while other statics are destroyed at
    // exit. The reset hook is registered once, with the instance.
    static MediaService* service = [] {
        auto* instance = new MediaService;
        testing::registerSharedInstanceReset("MediaService", [instance] { instance->reset(); });
        return instance;
    }();
    return *service;
}

dispatch::QueueRef MediaService::callbackQueue()
{
    static dispatch::QueueRef queue = dispatch::Queue::create("pf.av.callbacks");
    return queue;
}

// The number -1100 becomes code -1100 in the framework's own domain; a dictionary may name another
// domain. Other values, strings included, mean no error.
ErrorRef MediaService::errorFromValue(const Value& value)
{
    if (value.isNumber())
        return Error::make(errorDomain, value.int64Value());
    if (value.isDictionary()) {
        const auto& fields = value.dictionaryValue();
        String domain = fields["domain"].isString() ? fields["domain"].stringValue() : String(errorDomain);
        return Error::make(domain, fields["code"].int64Value());
    }
    return nullptr;
}

namespace {

    bool invalid(ErrorRef* error, const String& why)
    {
        setError(error, Error::make(MediaService::errorDomain, MediaService::InvalidScenario, { { "reason", why } }));
        return false;
    }

} // namespace

// A none or null scenario is valid and empty. A failed check stops the reading, but the swap below
// still happens, so a bad scenario does not leave the previous one in force.
bool MediaService::load(const Value& scenario, ErrorRef* error)
{
    Dictionary assets;
    Dictionary audioSession;
    bool valid = true;
    if (!scenario.isDictionary() && !scenario.isNoneOrNull())
        valid = invalid(error, "the scenario is not a dictionary");
    const auto& fields = scenario.dictionaryValue();
    if (valid && fields.contains("assets")) {
        if (!fields["assets"].isArray())
            valid = invalid(error, "\"assets\" is not an array");
        for (const auto& asset : fields["assets"].arrayValue()) {
            if (!valid)
                break;
            if (!asset.isDictionary() || !asset.dictionaryValue()["url"].isString()) {
                valid = invalid(error, "an asset has no \"url\" string");
                break;
            }
            const auto& events = asset.dictionaryValue()["events"];
            // Only a missing "events" passes without being an array; an explicit null is refused.
            if (!events.isNone() && !events.isArray()) {
                valid = invalid(error, "an asset's \"events\" is not an array");
                break;
            }
            assets.set(asset.dictionaryValue()["url"].stringValue(), asset);
        }
    }
    // Unlike "assets", an "audioSession" of the wrong type is ignored without an error.
    if (valid && fields["audioSession"].isDictionary())
        audioSession = fields["audioSession"].dictionaryValue();
    std::lock_guard lock(m_mutex);
    m_record.clear();
    m_assets = valid ? std::move(assets) : Dictionary();
    m_audioSession = valid ? std::move(audioSession) : Dictionary();
    return valid;
}

bool MediaService::loadFile(const String& path, ErrorRef* error)
{
    ErrorRef readError;
    Value scenario = JSONReader::readFile(path, &readError);
    if (readError) {
        setError(error, readError);
        // Drops the previous scenario and record, so that an unreadable file behaves like an
        // invalid one.
        load(Dictionary());
        return false;
    }
    return load(scenario, error);
}

bool MediaService::loadFromEnvironment(ErrorRef* error)
{
    const char* path = std::getenv(environmentVariable);
    // An unset or empty variable leaves the current scenario and record as they are.
    if (!path || !*path)
        return true;
    return loadFile(path, error);
}

void MediaService::reset()
{
    load(Dictionary());
}

Array MediaService::record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

Array MediaService::recordOf(const String& call) const
{
    Array matching;
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_record) {
        if (entry.dictionaryValue()["call"].stringValue() == call)
            matching.push_back(entry);
    }
    return matching;
}

void MediaService::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_record.clear();
}

const String& MediaService::callKey()
{
    static const String* const key = new String("call");
    return *key;
}

void MediaService::recordCall(const String& call, Dictionary details)
{
    // Some calls are recorded every few seconds of playback: the key is made once and the entry is made in one go.
    Dictionary entry;
    entry.reserve(details.size() + 1);
    // Set before the details so that the call's name comes first in the entry.
    entry.set(callKey(), call);
    entry.addEntries(std::move(details));
    recordEntry(std::move(entry));
}

void MediaService::recordEntry(Value entry)
{
    std::lock_guard lock(m_mutex);
    m_record.push_back(std::move(entry));
}

std::optional<Dictionary> MediaService::assetScript(const URL& url) const
{
    std::lock_guard lock(m_mutex);
    // The pointer leads into the stored assets, which a load may replace, so the script is copied
    // out while the lock is held. The URL must match the scenario's text exactly.
    const Value* script = m_assets.get(url.absoluteString());
    if (!script)
        return std::nullopt;
    return script->dictionaryValue();
}

Dictionary MediaService::audioSessionScript() const
{
    std::lock_guard lock(m_mutex);
    return m_audioSession;
}

} // namespace pf
