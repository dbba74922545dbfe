/*
 * Keeps running totals and a small set of samples while a library is being written, then renders
 * both as JSON. The constructor sets each count to 0 and picks the sample shows from the plan up
 * front. That lets noteShow() and noteEpisode() decide by one set lookup whether an item is also
 * listed in detail, so episodes can pass through one at a time without being held. Stations need
 * no such choice: the first few noted become the samples. json() reports whatever has been noted
 * by then, so it belongs after the last note call.
 */
#include "tools/podcast-library/LibrarySummary.h"

#include "platform/foundation/JSONWriter.h"

#include <cmath>
#include <cstdio>

namespace {

// These limit the samples only; the counts take in everything noted. Episode samples have no limit
// of their own, but come only from sample shows.
constexpr size_t maximumShowSamples = 8;
constexpr size_t maximumStationSamples = 5;

// None and any value outside the enum give "none"; noteShow() counts the same shows as
// untypedShows.
const char* showTypeName(LibraryPlan::ShowType type)
{
    switch (type) {
    case LibraryPlan::ShowType::Episodic:
        return "episodic";
    case LibraryPlan::ShowType::Serial:
        return "serial";
    case LibraryPlan::ShowType::Timely:
        return "timely";
    default:
        return "none";
    }
}

} // namespace

// The plan is kept by reference and read again by noteShow(), noteStation() and json(), so it must
// outlive the summary.
LibrarySummary::LibrarySummary(const LibraryPlan& plan)
    : m_plan(plan)
{
    // Every count is present, zero or not, so that readers need not guess.
    for (const char* name : { "shows", "subscribedShows", "hiddenShows", "episodicShows", "serialShows", "timelyShows",
             "untypedShows", "explicitShows", "feedDeletedShows", "storeShows", "episodes", "playedEpisodes",
             "partiallyPlayedEpisodes", "unplayedEpisodes", "newEpisodes", "explicitEpisodes", "feedDeletedEpisodes",
             "seasonEpisodes", "trailerEpisodes", "bonusEpisodes", "savedEpisodes", "storeEpisodes", "stations",
             "stationEpisodes", "categories", "snapshotShows", "snapshotStations", "revisions" })
        m_counts.set(name, pf::Value(int64_t(0)));
    m_counts.set("categories", pf::Value(int64_t(plan.categories.size())));

    // Samples: the first show of each kind a request may want, then the first others.
    auto wants = [&](auto predicate) {
        // Takes only the first match in plan order. If an earlier call already chose that show,
        // the insert changes nothing, so one show can stand for several kinds: a first show that
        // is both episodic and explicit uses one place for two calls. The six calls below
        // therefore fill at most six of the eight places.
        for (auto& show : plan.shows) {
            if (predicate(show)) {
                if (m_sampleShows.size() < maximumShowSamples)
                    m_sampleShows.insert(show.index);
                return;
            }
        }
    };
    auto visible = [](const LibraryPlan::Show& show) { return show.subscribed && !show.hidden; };
    wants([&](auto& show) { return visible(show) && show.showType == LibraryPlan::ShowType::Episodic; });
    wants([&](auto& show) { return visible(show) && show.isSerial(); });
    wants([&](auto& show) { return visible(show) && show.explicitContent; });
    wants([&](auto& show) { return visible(show) && show.feedGone; });
    wants([&](auto& show) { return visible(show) && !show.storeCollectionId; });
    // The one way a hidden show becomes a sample, since the other calls and the loop below accept
    // visible shows only.
    wants([&](auto& show) { return show.hidden; });
    // Fills the places left: if the calls chose 4 different shows, up to 4 more visible ones
    // follow in plan order. Meeting a chosen show again does not use up a place.
    for (auto& show : plan.shows) {
        if (m_sampleShows.size() >= maximumShowSamples)
            break;
        if (visible(show))
            m_sampleShows.insert(show.index);
    }
}

void LibrarySummary::add(const char* name, int64_t amount)
{
    // The name must be one the constructor has set, because the pointer is used without a test. A
    // new count has to be put in that list first.
    auto* value = m_counts.getMutable(name);
    *value = pf::Value(value->int64Value() + amount);
}

int64_t LibrarySummary::count(const std::string& name) const
{
    // Unlike add(), this accepts an unknown name and gives 0 for it.
    auto* value = m_counts.get(name);
    return value ? value->int64Value() : 0;
}

void LibrarySummary::noteShow(const LibraryPlan::Show& show)
{
    add("shows");
    if (show.subscribed)
        add("subscribedShows");
    if (show.hidden)
        add("hiddenShows");
    // Exactly one of these four counts rises per show, so together they equal "shows".
    switch (show.showType) {
    case LibraryPlan::ShowType::Episodic:
        add("episodicShows");
        break;
    case LibraryPlan::ShowType::Serial:
        add("serialShows");
        break;
    case LibraryPlan::ShowType::Timely:
        add("timelyShows");
        break;
    default:
        add("untypedShows");
    }
    if (show.explicitContent)
        add("explicitShows");
    if (show.feedGone)
        add("feedDeletedShows");
    if (show.storeCollectionId)
        add("storeShows");

    // The index must be the one the constructor saw in the plan, as it is the key to the sample
    // set. Samples are listed in the order they are noted, not the order they were chosen.
    if (!m_sampleShows.count(show.index))
        return;
    m_shows.push_back(pf::Value(pf::Dictionary {
        { "uuid", pf::Value(show.uuid) },
        { "title", pf::Value(show.title) },
        { "author", pf::Value(show.author) },
        { "storeCollectionId", pf::Value(show.storeCollectionId) },
        { "showType", pf::Value(showTypeName(show.showType)) },
        { "subscribed", pf::Value(show.subscribed) },
        { "hidden", pf::Value(show.hidden) },
        { "explicit", pf::Value(show.explicitContent) },
        { "feedDeleted", pf::Value(show.feedGone) },
        { "category", pf::Value(m_plan.categories[show.category].name) },
        { "episodes", pf::Value(show.episodeCount) },
    }));
}

void LibrarySummary::noteEpisode(const LibraryPlan::Show& show, const LibraryPlan::Episode& episode)
{
    add("episodes");
    // playState is a plain integer, so the default takes Unplayed and any other value. The three
    // counts thus add up to "episodes".
    switch (episode.playState) {
    case LibraryPlan::Played:
        add("playedEpisodes");
        break;
    case LibraryPlan::PartiallyPlayed:
        add("partiallyPlayedEpisodes");
        break;
    default:
        add("unplayedEpisodes");
    }
    if (episode.isNew)
        add("newEpisodes");
    if (episode.explicitContent)
        add("explicitEpisodes");
    if (episode.feedDeleted)
        add("feedDeletedEpisodes");
    if (episode.seasonNumber > 0)
        add("seasonEpisodes");
    if (episode.episodeType == "trailer")
        add("trailerEpisodes");
    if (episode.episodeType == "bonus")
        add("bonusEpisodes");
    if (episode.saved)
        add("savedEpisodes");
    if (episode.storeTrackId)
        add("storeEpisodes");

    // From each sample show: the newest episode, its next episode to play, and the oldest when it was played.
    if (!m_sampleShows.count(show.index))
        return;
    // Levels run from 0 for the newest to episodeCount - 1, so in a show of 10 the oldest has
    // level 9. An episode that meets several of the conditions, such as the only one of its show,
    // is still listed once.
    bool oldestPlayed = episode.playState == LibraryPlan::Played && episode.level == show.episodeCount - 1;
    if (episode.level != 0 && !episode.listenNow && !oldestPlayed)
        return;
    m_episodes.push_back(pf::Value(pf::Dictionary {
        { "uuid", pf::Value(episode.uuid) },
        { "title", pf::Value(episode.title) },
        { "podcastUuid", pf::Value(show.uuid) },
        { "podcastTitle", pf::Value(show.title) },
        { "storeTrackId", pf::Value(episode.storeTrackId) },
        { "playState", pf::Value(episode.playState) },
        { "seasonNumber", pf::Value(episode.seasonNumber) },
        { "episodeNumber", pf::Value(episode.episodeNumber) },
        { "episodeType", pf::Value(episode.episodeType) },
        { "explicit", pf::Value(episode.explicitContent) },
        { "listenNow", pf::Value(episode.listenNow) },
    }));
}

void LibrarySummary::noteStation(const LibraryPlan::Station& station, size_t episodeCount)
{
    add("stations");
    // A sum over stations: an episode listed by two stations counts twice.
    add("stationEpisodes", int64_t(episodeCount));
    // With 7 stations the counts cover all 7, but only the first 5 noted are listed.
    if (m_stations.size() >= maximumStationSamples)
        return;
    pf::Array showUuids;
    // The indexes are positions in this plan's shows, so the station must belong to the plan given
    // to the constructor.
    for (size_t index : station.shows)
        showUuids.push_back(pf::Value(m_plan.shows[index].uuid));
    m_stations.push_back(pf::Value(pf::Dictionary {
        { "uuid", pf::Value(station.uuid) },
        { "title", pf::Value(station.title) },
        { "showUuids", pf::Value(std::move(showUuids)) },
        { "episodes", pf::Value(int64_t(episodeCount)) },
    }));
}

void LibrarySummary::noteSnapshot(size_t shows, size_t stations, size_t revisions)
{
    // These are added rather than set, so a second call for the same library would double them.
    add("snapshotShows", int64_t(shows));
    add("snapshotStations", int64_t(stations));
    add("revisions", int64_t(revisions));
}

std::string LibrarySummary::json(const std::string& containerPath) const
{
    // The members are passed without being moved, so the summary stays usable and json() can be
    // called again.
    pf::Dictionary root {
        { "container", pf::Value(containerPath) },
        { "seed", pf::Value(uint64_t(m_plan.seed)) },
        { "dataVersion", pf::Value(m_plan.dataVersion) },
        { "libraryUuid", pf::Value(m_plan.libraryUuid) },
        { "counts", pf::Value(m_counts) },
        { "samples",
            pf::Value(pf::Dictionary {
                { "shows", pf::Value(m_shows) },
                { "episodes", pf::Value(m_episodes) },
                { "stations", pf::Value(m_stations) },
            }) },
    };
    return jsonFromValue(pf::Value(root));
}

std::string LibrarySummary::jsonFromValue(const pf::Value& value)
{
    return pf::JSONWriter::stringFromValue(value);
}
