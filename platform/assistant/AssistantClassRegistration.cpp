/*
 * Enters the assistant's classes into the shared ClassRegistry in one pass. Each class has its own
 * registration function, named pfRegisterClass_ plus the class name; this code declares those
 * functions, lists them in order and calls each with the registry. A once flag makes repeated
 * calls harmless.
 */
#include "platform/assistant/AssistantClassRegistration.h"

#include "platform/runtime/ClassRegistry.h"

#include <mutex>

namespace pf {

// A new assistant class needs a declaration here and an entry in the list below; with the
// declaration alone it is never registered by this function.
PF_DECLARE_CLASS_REGISTRATION(AssistantObject);
PF_DECLARE_CLASS_REGISTRATION(AssistantDomainObject);
PF_DECLARE_CLASS_REGISTRATION(AssistantPodcastCollection);
PF_DECLARE_CLASS_REGISTRATION(AssistantPodcastStation);
PF_DECLARE_CLASS_REGISTRATION(AssistantCommand);
PF_DECLARE_CLASS_REGISTRATION(AssistantPlayPodcasts);
PF_DECLARE_CLASS_REGISTRATION(AssistantPlayPodcastEpisode);
PF_DECLARE_CLASS_REGISTRATION(AssistantPlayPodcastCollection);
PF_DECLARE_CLASS_REGISTRATION(AssistantPlayPodcastStation);
PF_DECLARE_CLASS_REGISTRATION(AssistantSubscribeToPodcastCollection);
PF_DECLARE_CLASS_REGISTRATION(AssistantSetPlaybackSpeed);
PF_DECLARE_CLASS_REGISTRATION(AssistantIncreasePlaybackSpeed);
PF_DECLARE_CLASS_REGISTRATION(AssistantDecreasePlaybackSpeed);
PF_DECLARE_CLASS_REGISTRATION(AssistantBasicPodcastAppSearch);
PF_DECLARE_CLASS_REGISTRATION(AssistantCommandSucceeded);
PF_DECLARE_CLASS_REGISTRATION(AssistantCommandFailed);
PF_DECLARE_CLASS_REGISTRATION(AssistantBasicPodcastAppSearchCompleted);
PF_DECLARE_CLASS_REGISTRATION(AssistantSyncChangeInfo);

void registerAssistantClasses()
{
    // Callers on several threads may arrive together: one runs the registrations and the others
    // wait until it is done. If a registration throws, the flag stays unset and the next call
    // starts again from the first class.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = ClassRegistry::shared();
        // Superclasses come before the classes that name them: AssistantObject, then
        // AssistantDomainObject, then AssistantPodcastCollection. Keep that order when adding an
        // entry. The functions share one signature, which lets the braced list deduce a single
        // pointer type.
        for (auto* registration : {
                 &pfRegisterClass_AssistantObject,
                 &pfRegisterClass_AssistantDomainObject,
                 &pfRegisterClass_AssistantPodcastCollection,
                 &pfRegisterClass_AssistantPodcastStation,
                 &pfRegisterClass_AssistantCommand,
                 &pfRegisterClass_AssistantPlayPodcasts,
                 &pfRegisterClass_AssistantPlayPodcastEpisode,
                 &pfRegisterClass_AssistantPlayPodcastCollection,
                 &pfRegisterClass_AssistantPlayPodcastStation,
                 &pfRegisterClass_AssistantSubscribeToPodcastCollection,
                 &pfRegisterClass_AssistantSetPlaybackSpeed,
                 &pfRegisterClass_AssistantIncreasePlaybackSpeed,
                 &pfRegisterClass_AssistantDecreasePlaybackSpeed,
                 &pfRegisterClass_AssistantBasicPodcastAppSearch,
                 &pfRegisterClass_AssistantCommandSucceeded,
                 &pfRegisterClass_AssistantCommandFailed,
                 &pfRegisterClass_AssistantBasicPodcastAppSearchCompleted,
                 &pfRegisterClass_AssistantSyncChangeInfo,
             })
            registration(registry);
    });
}

} // namespace pf
