// A bag document comes from a server. Any bytes must parse to nothing or to settings that hold exactly the base
// entries plus, for the running version, that version's entries; the first byte chooses the version to read with.
#include "framework/Bag/GVBag.h"
#include "platform/foundation/Data.h"
#include "platform/plist/PropertyList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const pf::String versions[] = { pf::String(), "1.0", "2.0", "BASE" };
    pf::String version = versions[data[0] % 4];
    pf::Data document(data + 1, size - 1);
    auto settings = GVBag::parseBagDocument(document, version);
    if (!settings)
        return 0;
    // Settings only come from a dictionary document with a dictionary under "BASE".
    pf::Value root = pf::PropertyList::valueFromData(document);
    if (!root.isDictionary() || !root.dictionaryValue()["BASE"].isDictionary())
        std::abort();
    const pf::Dictionary& base = root.dictionaryValue()["BASE"].dictionaryValue();
    const pf::Value& overrides = version.isEmpty() ? pf::Value() : root.dictionaryValue()[version];
    for (auto& [key, value] : *settings) {
        bool fromOverride = overrides.isDictionary() && !overrides.dictionaryValue()[key].isNone();
        if (!fromOverride && base[key].isNone())
            std::abort();
    }
    for (auto& [key, value] : base) {
        if ((*settings)[key].isNone())
            std::abort();
    }
    return 0;
}
