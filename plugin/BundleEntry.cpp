// The bundle's entry point: the host calls voxletBundleLoad() right after loading voxlet.so. Exactly once, however
// often it is called, it registers the assistant's classes (the handlers subclass them) and the plug-in's own, runs the
// load hooks of the framework and of the podcast library, plugs the recency rules into the podcast entity's cursor, and
// has the library opened read-only.
#include "framework/Utilities/GVFrameworksOSLog.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/VextorOSLog.h"
#include "podcasts/Classes/Utility/MTRecencyUtil.h"

#include <mutex>

extern "C" __attribute__((visibility("default"))) void voxletBundleLoad()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The plug-in only reads the podcast app's library.
        MTDB::setOpensDatabaseReadOnly(true);
        pf::registerAssistantClasses();
        PORegisterCommandClasses();
        PORegisterSnapshotClasses();
        GVFrameworksOSLog::load();
        pf::registerViewControllerClasses(pf::ClassRegistry::shared());
        ViewController_gv_ViewControllerContaining::load();
        // Known by name, for the host's GVAccessibilityInitialize.
        GVAccessibilityRegisterDecorations();
        VextorOSLog::load();
        // The podcast's next-episode cursor follows the recency rules.
        MTRecencyUtil::installCursorUpdater();
    });
}
