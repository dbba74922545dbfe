/*
 * Finds and deletes playlists and supplies the top-level condition, narrowing the general uuid
 * look-up to the playlist entity and class.
 */
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPlaylist.h"

namespace ManagedObjectContext_MTPlaylist {

std::shared_ptr<MTPlaylist> playlistForUuid(pf::ManagedObjectContext& context, const pf::String& uuid)
{
    // An empty uuid is answered here, before the general look-up is called.
    if (uuid.isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<MTPlaylist>(
        ManagedObjectContext_MTAdditions::objectForUuid(context, uuid, kMTPlaylistEntityName));
}

void deletePlaylist(pf::ManagedObjectContext& context, const std::shared_ptr<MTPlaylist>& playlist)
{
    // No save is made here; that step stays with the caller.
    if (playlist)
        context.deleteObject(playlist);
}

pf::PredicateRef topLevelPlaylistsExcludingFoldersPredicate()
{
    // The library's model keeps no folders: every top-level station qualifies.
    return MTPlaylist::topLevelPlaylistsPredicate();
}

} // namespace ManagedObjectContext_MTPlaylist
