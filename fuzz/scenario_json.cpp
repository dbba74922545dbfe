// Feeds arbitrary bytes to the JSON reader and what it reads to the host's scenario check: the reader must answer
// a value or an error, never crash, and what it reads must describe itself without failing; the check must answer,
// and a refusal must give a one-line reason.
#include "platform/foundation/JSONReader.h"
#include "tools/voxlet-host/HostScenarioSchema.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf::ErrorRef error;
    auto value = pf::JSONReader::read(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (value.isNone() && !error)
        std::abort(); // a refusal always says why
    (void)value.description();

    if (!value.isNone()) {
        std::string reason;
        if (!HostScenarioSchema::check(value, reason) && (reason.empty() || reason.find('\n') != std::string::npos))
            std::abort();
    }
    return 0;
}
