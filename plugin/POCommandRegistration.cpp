/*
 * Puts the plug-in's eight command handlers into the shared class registry. The assistant's own
 * classes go in first, then each handler's registration function is called with the registry, in
 * the order of the list, all under one once-flag.
 */
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"

#include <mutex>

// A handler needs both a declaration here and an entry in the list below; with the declaration
// alone it compiles but this function does not register it.
PF_DECLARE_CLASS_REGISTRATION(POPlayPodcasts);
PF_DECLARE_CLASS_REGISTRATION(POPlayPodcastEpisode);
PF_DECLARE_CLASS_REGISTRATION(POPlayPodcastCollection);
PF_DECLARE_CLASS_REGISTRATION(POPlayPodcastStation);
PF_DECLARE_CLASS_REGISTRATION(POSubscribeToPodcastCollection);
PF_DECLARE_CLASS_REGISTRATION(POSetPlaybackSpeed);
PF_DECLARE_CLASS_REGISTRATION(POIncreasePlaybackSpeed);
PF_DECLARE_CLASS_REGISTRATION(PODecreasePlaybackSpeed);

void PORegisterCommandClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The handlers register below the assistant's command classes.
        pf::registerAssistantClasses();
        auto& registry = pf::ClassRegistry::shared();
        for (auto* registration : {
                 &pfRegisterClass_POPlayPodcasts,
                 &pfRegisterClass_POPlayPodcastEpisode,
                 &pfRegisterClass_POPlayPodcastCollection,
                 &pfRegisterClass_POPlayPodcastStation,
                 &pfRegisterClass_POSubscribeToPodcastCollection,
                 &pfRegisterClass_POSetPlaybackSpeed,
                 &pfRegisterClass_POIncreasePlaybackSpeed,
                 &pfRegisterClass_PODecreasePlaybackSpeed,
             })
            registration(registry);
    });
}
