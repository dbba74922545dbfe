#pragma once

#include "platform/persistence/ManagedObjectContext.h"
#include "podcasts/Classes/Database/MTEpisode.h"

#include <optional>

// Episode look-ups on a context (entity "MTEpisode"); call them inside a perform block of the context.
namespace ManagedObjectContext_MTEpisode {

pf::ManagedObjectIDRef episodeIdWithUuid(pf::ManagedObjectContext&, const pf::String& uuid);
std::shared_ptr<MTEpisode> episodeForUuid(pf::ManagedObjectContext&, const pf::String& uuid);
std::shared_ptr<MTEpisode> existingEpisodeWithID(pf::ManagedObjectContext&, const pf::ManagedObjectIDRef&);
std::optional<pf::Dictionary> dictionaryForEpisodeUuid(pf::ManagedObjectContext&, const pf::String& uuid);
std::optional<pf::Dictionary> dictionaryWithProperties(
    pf::ManagedObjectContext&, const std::vector<pf::String>& properties, const pf::String& episodeUuid);
pf::Value valueForProperty(pf::ManagedObjectContext&, const pf::String& property, const pf::String& episodeUuid);

} // namespace ManagedObjectContext_MTEpisode
