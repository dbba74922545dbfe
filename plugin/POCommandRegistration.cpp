#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"

#include <mutex>

void PORegisterCommandClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::registerAssistantClasses();
        [[maybe_unused]] auto& registry = pf::ClassRegistry::shared();
    });
}
