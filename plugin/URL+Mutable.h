#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/Value.h"
#include "plugin/URLUtil.h"

#include <vector>

// Query operations on URLs, built on URLUtil. Inline for the same reason as URLUtil.
namespace URL_Mutable {

// The URL's components, taken as the URL stands (not resolved against a base).
inline pf::URLComponents components(const pf::URL& receiver)
{
    return pf::URLComponents(receiver);
}

// The query exactly as written in the URL (still percent-encoded), split by URLUtil's rule.
inline pf::Dictionary queryAsDictionary(const pf::URL& receiver)
{
    return URLUtil::queryStringToQueryDictionary(receiver.query());
}

namespace Detail {

    template <typename Change> pf::URL URLByChangingQuery(const pf::URL& receiver, Change&& change)
    {
        auto parts = components(receiver);
        auto dictionary = URLUtil::queryStringToQueryDictionary(parts.query());
        change(dictionary);
        // Set unencoded, leading "?" included, so the URL layer percent-encodes it once more; no text removes the
        // query.
        parts.setQuery(URLUtil::dictionaryToQueryString(dictionary));
        return parts.url();
    }

} // namespace Detail

// Adds the entries to the URL's decoded query (same keys replaced) and sets the result as its query.
inline pf::URL URLByAppendingQueryParameters(const pf::URL& receiver, const pf::Dictionary& parameters)
{
    return Detail::URLByChangingQuery(receiver, [&](pf::Dictionary& dictionary) { dictionary.addEntries(parameters); });
}

// Removes the keys from the URL's decoded query; removing every key removes the query.
inline pf::URL URLByRemovingQueryParameters(const pf::URL& receiver, const std::vector<pf::String>& keys)
{
    return Detail::URLByChangingQuery(receiver, [&](pf::Dictionary& dictionary) {
        for (const auto& key : keys)
            dictionary.remove(key);
    });
}

inline pf::URL URLByAppendingQueryParameterKey(const pf::URL& receiver, const pf::String& key, const pf::Value& value)
{
    return URLByAppendingQueryParameters(receiver, pf::Dictionary { { key, value } });
}

} // namespace URL_Mutable
