// Exports for the symbol lookup tests.
#include "platform/foundation/Value.h"

extern "C" {
__attribute__((visibility("default"))) int voxletSymbolTestAnswer()
{
    return 42;
}
// A const object at namespace scope has internal linkage by default, so without this earlier
// extern declaration the definition below would not be exported.
__attribute__((visibility("default"))) extern const pf::Value voxletSymbolTestGreeting;
const pf::Value voxletSymbolTestGreeting = pf::Value(pf::String("hello from the library"));
// The same pairing of declaration and definition gives this constant external linkage too.
__attribute__((visibility("default"))) extern const pf::Value voxletSymbolTestNumber;
const pf::Value voxletSymbolTestNumber = pf::Value(int64_t(7));
}
