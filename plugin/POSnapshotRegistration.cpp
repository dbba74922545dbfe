/*
 * Enters the snapshot, search and sync classes in the shared class registry, after the assistant's
 * own classes. It can be called any number of times, as the work is done once per process.
 */
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"

#include <mutex>

// A further class needs both a declaration here and an entry in the list below.
PF_DECLARE_CLASS_REGISTRATION(POPodcastModelObject);
PF_DECLARE_CLASS_REGISTRATION(POPodcastCollection);
PF_DECLARE_CLASS_REGISTRATION(POPodcastStation);
PF_DECLARE_CLASS_REGISTRATION(POPodcastRevision);
PF_DECLARE_CLASS_REGISTRATION(POBasicPodcastAppSearch);
PF_DECLARE_CLASS_REGISTRATION(POBasicPodcastAppSearchCompleted);
PF_DECLARE_CLASS_REGISTRATION(POPodcastSyncHandler);

void PORegisterSnapshotClasses()
{
    static std::once_flag once;
    // Callers that arrive during the first run wait until it is finished. If that run throws, the
    // flag stays unset and the next call tries again.
    std::call_once(once, [] {
        pf::registerAssistantClasses();
        auto& registry = pf::ClassRegistry::shared();
        for (auto* registration : {
                 &pfRegisterClass_POPodcastModelObject,
                 &pfRegisterClass_POPodcastCollection,
                 &pfRegisterClass_POPodcastStation,
                 &pfRegisterClass_POPodcastRevision,
                 &pfRegisterClass_POBasicPodcastAppSearch,
                 &pfRegisterClass_POBasicPodcastAppSearchCompleted,
                 &pfRegisterClass_POPodcastSyncHandler,
             })
            registration(registry);
    });
}
