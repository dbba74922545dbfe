// Feeds arbitrary bytes to the JSON reader and what it reads to player-demo's scenario check: the check must answer,
// a refusal must give a one-line reason, and a scenario it accepts must load into the audio/video stand-in's rules
// (every asset has a URL string, every list of events is a list).
#include "platform/foundation/JSONReader.h"
#include "tools/player-demo/PlayerScenarioSchema.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::ErrorRef error;
    auto value = pf::JSONReader::read(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (value.isNone())
        return 0;
    std::string reason;
    if (!PlayerScenarioSchema::check(value, reason)) {
        if (reason.empty() || reason.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    for (const auto& asset : value.dictionaryValue()["assets"].arrayValue()) {
        const auto& fields = asset.dictionaryValue();
        if (!fields["url"].isString() || !(fields["events"].isNone() || fields["events"].isArray()))
            std::abort();
    }
    return 0;
}
