#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <string>

// Converts between a URL query string and a dictionary, with no percent-encoding or decoding either way.
//
// Kept inline: the podcast library reads and extends its identifier URLs with these helpers, and it links below
// the plug-in.
class URLUtil : public pf::Object {
public:
    // Splits at every "&", then each part at "=": the first piece is the key, the second the value (later pieces
    // are dropped); a part without "=" maps its key to the null marker; a later key replaces an earlier one.
    // A null string gives an empty dictionary, an empty string the empty key.
    static pf::Dictionary queryStringToQueryDictionary(const pf::String& query)
    {
        pf::Dictionary dictionary;
        for (const auto& part : query.components(pf::String("&"))) {
            auto pieces = part.components(pf::String("="));
            dictionary.set(pieces[0], pieces.size() >= 2 ? pf::Value(pieces[1]) : pf::Value::null());
        }
        return dictionary;
    }

    // "?" before the first key and "&" before every later one, each key followed by "=" and its value unless the
    // value is the null marker; keys in the dictionary's order. An empty dictionary gives the null string.
    // Strings are written as they stand and numbers as their decimal text; an entry of any other kind cannot be
    // written as text and is left out.
    static pf::String dictionaryToQueryString(const pf::Dictionary& dictionary)
    {
        std::u16string query;
        for (const auto& [key, value] : dictionary) {
            if (!value.isString() && !value.isNumber() && !value.isNull())
                continue;
            query += query.empty() ? u'?' : u'&';
            query += key.characters();
            if (!value.isNull()) {
                query += u'=';
                query += value.isString() ? value.stringValue().characters() : value.description().characters();
            }
        }
        if (query.empty())
            return pf::String();
        return pf::String(std::move(query));
    }
};
