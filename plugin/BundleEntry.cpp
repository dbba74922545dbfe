// The bundle's entry point: the host calls voxletBundleLoad() right after loading voxlet.so. It runs the load hooks
// of the framework and of the podcast library, each exactly once however often it is called, after making sure the
// assistant's own classes are registered (the handlers subclass them).
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "platform/assistant/AssistantClassRegistration.h"
#include "podcasts/Classes/Database/VextorOSLog.h"

#include <mutex>

extern "C" __attribute__((visibility("default"))) void voxletBundleLoad()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::registerAssistantClasses();
        GVFrameworksOSLog::load();
        VextorOSLog::load();
    });
}
