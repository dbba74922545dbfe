#pragma once

#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/Predicate.h"
#include "podcasts/Classes/Database/MTPlaylist.h"

#include <memory>

// Station look-ups and removal on a context (entity "MTPlaylist"); call them inside a perform block of the context.
namespace ManagedObjectContext_MTPlaylist {

// The station with that uuid, or null.
std::shared_ptr<MTPlaylist> playlistForUuid(pf::ManagedObjectContext&, const pf::String& uuid);
// Removes the station from the context; nothing for null.
void deletePlaylist(pf::ManagedObjectContext&, const std::shared_ptr<MTPlaylist>&);

// Stations of the top level (see MTPlaylist::topLevelPlaylistsPredicate) that are not folders.
pf::PredicateRef topLevelPlaylistsExcludingFoldersPredicate();

} // namespace ManagedObjectContext_MTPlaylist
