#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <cstdlib>
#include <plist/plist.h>

// The same values as a tree of the library underneath, for tests and benchmarks that set our reading and writing
// beside the library's own. Only the kinds they use: booleans, signed integers, doubles, strings, whole-second dates,
// arrays and dictionaries. The caller frees the tree with plist_free.
inline plist_t libraryTree(const pf::Value& value)
{
    switch (value.kind()) {
    case pf::Value::Kind::Bool:
        return plist_new_bool(value.boolValue());
    case pf::Value::Kind::Int64:
        return plist_new_uint(static_cast<uint64_t>(value.int64Value()));
    case pf::Value::Kind::Double:
        return plist_new_real(value.doubleValue());
    case pf::Value::Kind::String:
        return plist_new_string(value.stringValue().utf8().c_str());
    case pf::Value::Kind::Date:
        return plist_new_date(static_cast<int32_t>(value.dateValue().timeIntervalSinceReferenceDate()), 0);
    case pf::Value::Kind::Array: {
        plist_t array = plist_new_array();
        for (const auto& element : value.arrayValue())
            plist_array_append_item(array, libraryTree(element));
        return array;
    }
    case pf::Value::Kind::Dictionary: {
        plist_t dictionary = plist_new_dict();
        for (const auto& [key, element] : value.dictionaryValue())
            plist_dict_set_item(dictionary, key.utf8().c_str(), libraryTree(element));
        return dictionary;
    }
    default:
        std::abort(); // a kind the callers do not use
    }
}
