/*
 * Binds the general uuid look-ups to the episode entity, so callers pass only a context and a
 * uuid. Objects that come back in general form are narrowed to MTEpisode, while a look-up by
 * object id asks the context directly.
 */
#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"

namespace ManagedObjectContext_MTEpisode {

pf::ManagedObjectIDRef episodeIdWithUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    return ManagedObjectContext_MTAdditions::objectIdForUuid(context, uuid, kMTEpisodeEntityName);
}

std::shared_ptr<MTEpisode> episodeForUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    // The cast gives null both when nothing was found and when the object is of another class, so
    // callers have one case to check.
    return std::dynamic_pointer_cast<MTEpisode>(
        ManagedObjectContext_MTAdditions::objectForUuid(context, uuid, kMTEpisodeEntityName));
}

std::shared_ptr<MTEpisode> existingEpisodeWithID(
    pf::ManagedObjectContext& context, const pf::ManagedObjectIDRef& objectID)
{
    if (!objectID)
        return nullptr;
    pf::ErrorRef error;
    auto object = context.existingObjectWithID(objectID, &error);
    // The failure is reported first; if that call returns, the cast below turns the null object
    // into a null episode. The podcast counterpart passes true here, so keep that difference if
    // the two are merged.
    if (!object)
        Error_MTAdditions::logAndThrow(error, false);
    return std::dynamic_pointer_cast<MTEpisode>(object);
}

std::optional<pf::Dictionary> dictionaryForEpisodeUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    return ManagedObjectContext_MTAdditions::objectDictionaryForUuid(context, uuid, kMTEpisodeEntityName);
}

std::optional<pf::Dictionary> dictionaryWithProperties(
    pf::ManagedObjectContext& context, const std::vector<pf::String>& properties, const pf::String& episodeUuid)
{
    return ManagedObjectContext_MTAdditions::objectDictionaryForUuid(
        context, episodeUuid, properties, kMTEpisodeEntityName);
}

pf::Value valueForProperty(pf::ManagedObjectContext& context, const pf::String& property, const pf::String& episodeUuid)
{
    return ManagedObjectContext_MTAdditions::valueForProperty(context, property, episodeUuid, kMTEpisodeEntityName);
}

} // namespace ManagedObjectContext_MTEpisode
