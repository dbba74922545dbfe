/*
 * Builds two property-list trees from one plan and writes each as an XML file. The snapshot holds
 * the end state, so hidden shows are missing from it, while the change list names them twice, as
 * inserted and as deleted. Both take the visible shows from listedShows(), which keeps their order
 * the same in the two files. write() builds both trees before saving, then counts the entries in
 * the trees themselves, so the summary gets what was written rather than figures from the plan.
 */
#include "tools/podcast-library/LibrarySnapshotWriter.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/plist/PropertyList.h"

#include <algorithm>

namespace {

// The library's shows in its manual order: subscribed shows first, hidden ones left out.
std::vector<const LibraryPlan::Show*> listedShows(const LibraryPlan& plan)
{
    // Pointers into plan.shows, valid only while the plan lives and that vector is unchanged.
    std::vector<const LibraryPlan::Show*> shows;
    for (auto& show : plan.shows) {
        if (!show.hidden)
            shows.push_back(&show);
    }
    // Stable, so shows with an equal sortOrder keep their plan order and the output stays
    // reproducible.
    std::stable_sort(shows.begin(), shows.end(), [](auto* a, auto* b) { return a->sortOrder < b->sortOrder; });
    return shows;
}

pf::Value uuidEntry(const std::string& uuid)
{
    return pf::Value(pf::Dictionary { { "uuid", pf::Value(uuid) } });
}

} // namespace

pf::Value LibrarySnapshotWriter::snapshot(const LibraryPlan& plan)
{
    pf::Array shows;
    for (auto* show : listedShows(plan)) {
        pf::Dictionary entry { { "uuid", pf::Value(show->uuid) }, { "title", pf::Value(show->title) } };
        // 0 means no store id; the key is then left out rather than written as 0.
        if (show->storeCollectionId)
            entry.set("storeCollectionId", pf::Value(show->storeCollectionId));
        shows.push_back(pf::Value(std::move(entry)));
    }
    pf::Array stations;
    for (auto& station : plan.stations)
        stations.push_back(
            pf::Value(pf::Dictionary { { "uuid", pf::Value(station.uuid) }, { "title", pf::Value(station.title) } }));

    // Position alone tells the groups apart: shows at index 0, stations at index 1. write() reads
    // them back by these indexes, so both places must change together.
    pf::Array children {
        pf::Value(pf::Dictionary { { "children", pf::Value(std::move(shows)) } }),
        pf::Value(pf::Dictionary { { "children", pf::Value(std::move(stations)) } }),
    };
    pf::Dictionary root { { "uuid", pf::Value(plan.libraryUuid) }, { "children", pf::Value(std::move(children)) } };
    return pf::Value(pf::Array { pf::Value(std::move(root)) });
}

pf::Value LibrarySnapshotWriter::changes(const LibraryPlan& plan)
{
    // First every show ever added (the hidden ones too) and every station; then the removal of the hidden shows.
    pf::Array addedShows;
    // Removals are plain uuid strings, while insertions are dictionaries from uuidEntry().
    pf::Array removedShows;
    for (auto* show : listedShows(plan))
        addedShows.push_back(uuidEntry(show->uuid));
    for (auto& show : plan.shows) {
        if (show.hidden) {
            addedShows.push_back(uuidEntry(show.uuid));
            removedShows.push_back(pf::Value(show.uuid));
        }
    }
    pf::Array addedStations;
    for (auto& station : plan.stations)
        addedStations.push_back(uuidEntry(station.uuid));

    pf::Array list;
    list.push_back(pf::Value(pf::Dictionary {
        { "uuid", pf::Value(plan.revisionUuids[0]) },
        { "podcasts",
            pf::Value(pf::Dictionary {
                { "inserted", pf::Value(std::move(addedShows)) }, { "deleted", pf::Value(pf::Array()) } }) },
        { "stations",
            pf::Value(pf::Dictionary {
                { "inserted", pf::Value(std::move(addedStations)) }, { "deleted", pf::Value(pf::Array()) } }) },
    }));
    // Without hidden shows there is a single change and revisionUuids[0] is enough; otherwise a
    // second uuid must exist. This change has no "stations" key, which is why write() tests each
    // part for null.
    if (!removedShows.empty()) {
        list.push_back(pf::Value(pf::Dictionary {
            { "uuid", pf::Value(plan.revisionUuids[1]) },
            { "podcasts",
                pf::Value(pf::Dictionary {
                    { "inserted", pf::Value(pf::Array()) }, { "deleted", pf::Value(std::move(removedShows)) } }) },
        }));
    }
    return pf::Value(std::move(list));
}

bool LibrarySnapshotWriter::write(
    const LibraryPlan& plan, const std::string& folder, LibrarySummary& summary, std::string* error)
{
    auto snapshotValue = snapshot(plan);
    auto changesValue = changes(plan);
    for (auto& [name, value] :
        { std::pair { snapshotFileName, &snapshotValue }, std::pair { changesFileName, &changesValue } }) {
        std::string path = folder + "/" + name;
        pf::ErrorRef writeError;
        // The first failure ends the call, before anything is noted in the summary.
        if (!pf::PropertyList::writeValueToFile(*value, pf::String(path), pf::PropertyList::Format::XML, &writeError)) {
            if (error)
                *error
                    = "cannot write " + path + ": " + (writeError ? writeError->description().utf8() : std::string());
            return false;
        }
    }

    // With 10 shows, 2 of them hidden, and 3 stations, 13 insertions and 2 deletions give 15
    // revisions, while the snapshot counts 8 shows.
    size_t revisions = 0;
    for (auto& change : changesValue.arrayValue()) {
        for (const char* kind : { "podcasts", "stations" }) {
            if (auto* part = change.dictionaryValue().get(kind)) {
                revisions += part->dictionaryValue()["inserted"].arrayValue().size();
                revisions += part->dictionaryValue()["deleted"].arrayValue().size();
            }
        }
    }
    auto& children = snapshotValue.arrayValue()[0].dictionaryValue()["children"].arrayValue();
    summary.noteSnapshot(children[0].dictionaryValue()["children"].arrayValue().size(),
        children[1].dictionaryValue()["children"].arrayValue().size(), revisions);
    return true;
}
