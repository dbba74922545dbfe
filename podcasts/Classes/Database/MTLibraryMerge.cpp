/*
 * Carries one context's save to a list of others. The saver is taken from the notification, and
 * its updated objects are noted as URIs, grouped by class name, on the saver's own queue. A target
 * on the saver's coordinator is merged during the call; a target on another coordinator gets a
 * queued block that loads those objects and then merges. The queued blocks share one URI table,
 * which is complete before the first of them is queued and is only read after that.
 */
#include "podcasts/Classes/Database/MTLibraryMerge.h"

#include "podcasts/Classes/Database/Error+MTAdditions.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"

#include <map>

namespace {

using UpdatedObjectTable = std::map<pf::String, std::vector<pf::URL>>;

// Uses one fetch per class. URIs are translated through the target's own coordinator, because an
// object ID belongs to the coordinator that issued it. A URI that yields no ID is dropped, and a
// class left without IDs costs no fetch.
void loadUpdatedObjects(pf::ManagedObjectContext& target, const UpdatedObjectTable& updated)
{
    auto coordinator = target.persistentStoreCoordinator();
    if (!coordinator)
        return;
    for (auto& [className, uris] : updated) {
        if (uris.empty())
            continue;
        pf::Array ids;
        for (auto& uri : uris) {
            if (auto objectID = coordinator->managedObjectIDForURIRepresentation(uri))
                ids.push_back(pf::Value(objectID));
        }
        if (ids.empty())
            continue;
        pf::FetchRequest request(className);
        request.setPredicate(pf::Predicate::withFormat("SELF in %@", ids));
        request.setReturnsObjectsAsFaults(false);
        request.setSortDescriptors({});
        pf::ErrorRef error;
        if (!target.executeFetchRequest(request, &error))
            Error_MTAdditions::logAndThrow(error, true);
    }
}

} // namespace

void MTLibraryMerge::mergeFromNotification(
    const pf::Notification& notification, const std::vector<pf::ManagedObjectContextRef>& contexts)
{
    mergeFromNotification(notification, contexts,
        { kMTPodcastEntityName, kMTEpisodeEntityName, kMTPlaylistEntityName, kMTPodcastPlaylistSettingsEntityName });
}

void MTLibraryMerge::mergeFromNotification(const pf::Notification& notification,
    const std::vector<pf::ManagedObjectContextRef>& contexts, const std::vector<pf::String>& classNames)
{
    auto saver = std::dynamic_pointer_cast<pf::ManagedObjectContext>(notification.object());
    if (!saver)
        return;

    auto updated = std::make_shared<UpdatedObjectTable>();
    // The empty entries double as the class filter: an updated object whose className() has no key
    // here is passed over below. A name must therefore be both the className() and the entity
    // name, since loadUpdatedObjects fetches by it.
    for (auto& name : classNames)
        (*updated)[name];
    // Waits, so that the table is full before a target reads it.
    saver->performBlockAndWait([&] {
        for (auto& value : notification.userInfo()[pf::UpdatedObjectsKey].setValue()) {
            auto object = value.objectAs<pf::ManagedObject>();
            if (!object)
                continue;
            auto entry = updated->find(object->className());
            if (entry != updated->end())
                entry->second.push_back(object->objectID()->URIRepresentation());
        }
    });

    for (auto& target : contexts) {
        if (!target)
            continue;
        if (target->persistentStoreCoordinator() == saver->persistentStoreCoordinator()) {
            target->mergeChangesFromContextDidSaveNotification(notification);
            continue;
        }
        // With an empty class list, a target on another coordinator gets no merge, while one on
        // the saver's coordinator has been merged above.
        if (classNames.empty())
            continue;
        // Load and merge share one block so that no other work queued on the target runs between
        // them.
        target->performBlock([target = target.get(), notification, updated] {
            loadUpdatedObjects(*target, *updated);
            target->mergeChangesFromContextDidSaveNotification(notification);
        });
    }
}
