/*
 * Runs the voxlet host program and checks what its identifiers command prints, which status it
 * exits with and what it leaves on disk. A test hands its words to runHost, checks the status, and
 * then either parses standard output into a Value to compare with literals or searches the raw
 * text. The tests that need a podcast library first run a second program, which writes a sample
 * container and prints a JSON summary of it. A show uuid picked from that summary goes back into
 * the host's arguments, so the container has to be written before the host starts. Temporary
 * folders carry the process id in their names, which keeps parallel test processes apart.
 */
#include "platform/foundation/Data.h"
#include "platform/foundation/JSONReader.h"
#include "platform/foundation/Value.h"
#include "platform/plist/PropertyList.h"
#include "plugin/URL+Mutable.h"
#include "podcasts/Classes/Utility/MTPlaybackIdentifierUtil.h"
#include "tests/e2e/HostProcess.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using hostprocess::Run;

// The environment text is either a variable assignment, such as
// VOXLET_BUNDLE=/nonexistent/voxlet.so, or a launcher command, such as setpriv with its options.
// The empty default adds neither.
Run runHost(const std::vector<std::string>& words, const std::string& environment = "")
{
    return hostprocess::runHost(VOXLET_HOST_PATH, words, environment);
}

// A parse failure is recorded with the reader's error and the whole text, but does not stop the
// test: the caller gets the none value and carries on with it.
pf::Value parseJSON(const std::string& text)
{
    pf::ErrorRef error;
    auto value = pf::JSONReader::read(text, &error);
    EXPECT_FALSE(value.isNone()) << (error ? error->description().utf8() : "") << "\n" << text;
    return value;
}

// One row of the expected answer. Rows are filled by position and several neighbouring fields
// share a type, so a reordered field would still compile while comparing the wrong values. A null
// pointer means that the answer must hold null there.
struct Expected {
    const char* name;
    const char* identifier;
    // The expected rows pair playPodcasts URLs with 0, playPodcast URLs with 1 and playStation
    // URLs with 2. An entry without an identifier also reads 0, so 0 alone does not prove that a
    // URL was built.
    uint64_t commandType;
    const char* podcastUuid;
    const char* podcastOrrinId;
    const char* episodeOrrinId;
    const char* stationUuid;
    // 1 goes with NewestFirst and 2 with OldestFirst; 0 goes with URLs that carry no playbackOrder
    // item, and with a missing identifier.
    int64_t playbackOrder;
};

// Keeps a null pointer away from Value's text constructor and turns it into an explicit null, so
// rows can use nullptr for absent strings.
pf::Value stringOrNull(const char* text)
{
    return text ? pf::Value(text) : pf::Value::null();
}

// Compares by position, so the host must print its entries in the order of the rows. Each entry is
// checked three ways: the name of the request it came from, the URL built for it, and the
// components read back out of that URL.
void expectIdentifiers(const pf::Value& answer, const std::vector<Expected>& expected)
{
    const auto& identifiers = answer.dictionaryValue()["identifiers"].arrayValue();
    // The loop indexes the answer with the row number, so a size mismatch has to end the helper
    // here. It ends only the helper; the calling test continues.
    ASSERT_EQ(identifiers.size(), expected.size()) << answer;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& entry = identifiers[i].dictionaryValue();
        EXPECT_EQ(entry["request"].dictionaryValue()["name"], pf::Value(expected[i].name));
        EXPECT_EQ(entry["identifier"], stringOrNull(expected[i].identifier));
        const auto& components = entry["components"].dictionaryValue();
        EXPECT_EQ(components["commandType"], pf::Value(expected[i].commandType));
        EXPECT_EQ(components["podcastUuid"], stringOrNull(expected[i].podcastUuid));
        EXPECT_EQ(components["podcastOrrinId"], stringOrNull(expected[i].podcastOrrinId));
        EXPECT_EQ(components["episodeOrrinId"], stringOrNull(expected[i].episodeOrrinId));
        EXPECT_EQ(components["stationUuid"], stringOrNull(expected[i].stationUuid));
        EXPECT_EQ(components["playbackOrder"], pf::Value(expected[i].playbackOrder));
    }
}

// The first subscribed, visible show with a live feed among podcast-library's sample shows: one the library queues.
pf::String queuedShow(const pf::Value& shows)
{
    for (const auto& entry : shows.arrayValue()) {
        const auto& candidate = entry.dictionaryValue();
        if (candidate["subscribed"].boolValue() && !candidate["hidden"].boolValue()
            && !candidate["feedDeleted"].boolValue())
            return candidate["uuid"].stringValue();
    }
    // No show qualified. Callers assert that the result is not empty before they build a
    // podcastUuid argument from it.
    return pf::String();
}

} // namespace

// With no KEY=VALUE words the host fills the requests from its own demo values. The rows cover the
// whole round trip: a store collection id, for example, goes out as storeCollectionId=1200361736
// and must come back as podcastOrrinId, not as podcastUuid.
TEST(HostIdentifiers, DemoRequestsBuildAndReadBack)
{
    auto run = runHost({ "identifiers" });
    ASSERT_EQ(run.status, 0) << run.err;
    auto answer = parseJSON(run.out);
    expectIdentifiers(answer,
        {
            { "playMyPodcasts", "podcasts://playPodcasts?playbackOrder=NewestFirst", 0, nullptr, nullptr, nullptr,
                nullptr, 1 },
            { "playPodcastByUuid",
                "podcasts://playPodcast?uuid=0D3C5E2A-7F41-4B8E-9C61-2A5B7D9E1F04&playbackOrder=NewestFirst", 1,
                "0D3C5E2A-7F41-4B8E-9C61-2A5B7D9E1F04", nullptr, nullptr, nullptr, 1 },
            { "playPodcastByStoreCollectionId",
                "podcasts://playPodcast?storeCollectionId=1200361736&playbackOrder=NewestFirst", 1, nullptr,
                "1200361736", nullptr, nullptr, 1 },
            { "playEpisodeByStoreTrackId", "podcasts://playPodcast?storeTrackId=1000612345678", 1, nullptr, nullptr,
                "1000612345678", nullptr, 0 },
            { "playStation", "podcasts://playStation?uuid=5B8F0E6C-31D2-4A7B-8E95-C4F1A2D3B607", 2, nullptr, nullptr,
                nullptr, "5B8F0E6C-31D2-4A7B-8E95-C4F1A2D3B607", 0 },
        });
    // The request keeps the order as the text NewestFirst, while the components give the same
    // order as the number 1.
    const auto& first = answer.dictionaryValue()["identifiers"].arrayValue()[0].dictionaryValue();
    EXPECT_EQ(first["request"].dictionaryValue()["playbackOrder"], pf::Value("NewestFirst"));
}

// Overrides all five demo values at once. The playback order reaches the first three entries only;
// the episode and station URLs carry none and still read 0.
TEST(HostIdentifiers, ArgumentsReplaceTheDemoValues)
{
    // The values are chosen to need escaping. The track id is a 7, a double quote, a backslash and
    // a tab, which becomes 7%22%5C%09 in the URL. The word stationUuid= is well formed with an
    // empty value, so the host accepts it and still exits with 0, whereas a key without an equals
    // sign is a usage error.
    auto run = runHost({ "identifiers", "playbackOrder=OldestFirst", "podcastUuid=a b&c", "storeCollectionId=42",
        "storeTrackId=7\"\\\t", "stationUuid=" });
    ASSERT_EQ(run.status, 0) << run.err;
    auto answer = parseJSON(run.out);
    // The request shows the text as given, which the JSON must escape.
    EXPECT_EQ(answer.dictionaryValue()["identifiers"]
                  .arrayValue()[3]
                  .dictionaryValue()["request"]
                  .dictionaryValue()["storeTrackId"],
        pf::Value("7\"\\\t"));
    expectIdentifiers(answer,
        {
            { "playMyPodcasts", "podcasts://playPodcasts?playbackOrder=OldestFirst", 0, nullptr, nullptr, nullptr,
                nullptr, 2 },
            // Encoded as a query item; read back as written.
            { "playPodcastByUuid", "podcasts://playPodcast?uuid=a%20b%26c&playbackOrder=OldestFirst", 1, "a%20b%26c",
                nullptr, nullptr, nullptr, 2 },
            { "playPodcastByStoreCollectionId", "podcasts://playPodcast?storeCollectionId=42&playbackOrder=OldestFirst",
                1, nullptr, "42", nullptr, nullptr, 2 },
            { "playEpisodeByStoreTrackId", "podcasts://playPodcast?storeTrackId=7%22%5C%09", 1, nullptr, nullptr,
                "7%22%5C%09", nullptr, 0 },
            // No station uuid, no identifier; the reader answers a fresh value.
            { "playStation", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0 },
        });
}

// The same answer in the other output format. Only the station uuid is given, so the other four
// entries keep their demo values and the station stays last, at index 4.
TEST(HostIdentifiers, PropertyListOutput)
{
    auto run = runHost({ "--format", "plist", "identifiers", "stationUuid=S1" });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("<plist"), std::string::npos);
    pf::ErrorRef error;
    auto answer = pf::PropertyList::valueFromData(pf::Data::fromBytes(run.out), &error);
    const auto& identifiers = answer.dictionaryValue()["identifiers"].arrayValue();
    ASSERT_EQ(identifiers.size(), 5u) << run.out;
    const auto& station = identifiers[4].dictionaryValue();
    // S1 does not have the shape of a UUID, yet it must pass into the URL and back out unchanged.
    EXPECT_EQ(station["identifier"], pf::Value("podcasts://playStation?uuid=S1"));
    // Property lists hold no null: absent strings are left out.
    EXPECT_FALSE(station["components"].dictionaryValue().contains("podcastUuid"));
    EXPECT_EQ(station["components"].dictionaryValue()["stationUuid"], pf::Value("S1"));
}

// Checks the contract for bad command lines: status 2, nothing on standard output, and a single
// prefixed line on standard error that names the problem.
TEST(HostIdentifiers, UsageErrorsExitWithTwo)
{
    auto container = std::filesystem::temp_directory_path() / ("host_container_" + std::to_string(getpid()));
    // The container has to exist, even though it stays empty, so that the cases using it get past
    // the container check and fail on the later mistake they are about.
    std::filesystem::create_directories(container);
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    // The message is a fragment to be found in the error line, not the whole line. The cases also
    // show that a command class such as POPlayPodcasts needs a container, while identifiers gets
    // as far as its own argument errors without one.
    const Case cases[] = {
        { {}, "missing command class" },
        { { "--bogus", "identifiers" }, "unknown option" },
        { { "identifiers", "bogus=1" }, "no key 'bogus'" },
        { { "identifiers", "podcastUuid" }, "expected KEY=VALUE" },
        { { "identifiers", "=P1" }, "expected KEY=VALUE" },
        { { "--format", "xml", "identifiers" }, "--format must be json or plist" },
        { { "--format" }, "--format needs a value" },
        { { "POPlayPodcasts" }, "--container DIR is required" },
        { { "--container", "/nonexistent/voxlet", "POPlayPodcasts" }, "does not exist" },
        { { "--container", container.string(), "--scenario", "/nonexistent.json", "POPlayPodcasts" },
            "does not exist" },
        { { "--container", container.string(), "sync", "--anchor" }, "--anchor needs a value" },
        { { "--container", container.string(), "sync", "extra" }, "sync takes only" },
        // Well formed, but no class of that name is registered.
        { { "--container", container.string(), "POPlayAudiobooks", "episodePlaybackOrder=NewestFirst" },
            "unknown command class 'POPlayAudiobooks'" },
    };
    // The words are joined into the trace because several cases expect the same message, and the
    // message alone would not tell which case failed. The case without words leaves the trace
    // empty.
    for (const auto& testCase : cases) {
        std::string line;
        for (const auto& word : testCase.words)
            line += word + " ";
        SCOPED_TRACE(line);
        auto run = runHost(testCase.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(testCase.message), std::string::npos) << run.err;
        // A search with rfind from position 0 can match only at the very start, so this tests for
        // the prefix.
        EXPECT_EQ(run.err.rfind("voxlet-host: ", 0), 0u) << run.err;
        // Exactly one newline means that the error is one complete line, with no usage text after
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The checks in the loop are all non-fatal, so a failing case does not keep the folder from
    // being removed.
    std::filesystem::remove_all(container);
}

// Help that was asked for is a success: it exits with 0 and is looked for on standard output,
// where usage errors print nothing.
TEST(HostIdentifiers, HelpDocumentsTheCommandLine)
{
    auto run = runHost({ "--help" });
    EXPECT_EQ(run.status, 0);
    for (const char* text :
        { "--container DIR", "--scenario FILE", "--format", "sync", "identifiers", "VOXLET_BUNDLE" })
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// The command line itself is valid here, so the status is 1 and not the 2 of usage errors. The
// identifiers command needs the bundle even when no container is given.
TEST(HostIdentifiers, MissingBundleIsReported)
{
    auto run = runHost({ "identifiers" }, "VOXLET_BUNDLE=/nonexistent/voxlet.so");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("cannot load bundle /nonexistent/voxlet.so"), std::string::npos) << run.err;
}

// With a container the answer gains a universal section, which holds the queue for the podcast and
// an entry for the station. The uuids come from the generated library, so the host is asked about
// records that exist.
TEST(HostIdentifiers, WithAContainerTheLibraryQueuesThePodcastAndTheStation)
{
    auto root = std::filesystem::temp_directory_path() / ("voxlet-host-universal-" + std::to_string(getpid()));
    // Clears whatever an earlier run with the same process id left, so that the library is written
    // into a fresh folder.
    std::filesystem::remove_all(root);
    auto library = hostprocess::runHost(PODCAST_LIBRARY_PATH, { "--out", root.string(), "--shows", "12", "--summary" });
    ASSERT_EQ(library.status, 0) << library.err;
    // Hold the parsed answers: references into a temporary Value would dangle.
    pf::Value summary = parseJSON(library.out);
    pf::Value samples = summary.dictionaryValue()["samples"];
    pf::Value shows = samples.dictionaryValue()["shows"];
    pf::Value stations = samples.dictionaryValue()["stations"];
    // A subscribed, visible show with a live feed, and the first station.
    pf::String show = queuedShow(shows);
    ASSERT_FALSE(show.isEmpty()) << library.out;
    ASSERT_FALSE(stations.arrayValue().empty()) << library.out;
    pf::String station = stations.arrayValue()[0].dictionaryValue()["uuid"].stringValue();

    auto run = runHost(
        { "--container", root.string(), "identifiers", "podcastUuid=" + show.utf8(), "stationUuid=" + station.utf8() });
    ASSERT_EQ(run.status, 0) << run.err;
    pf::Value answer = parseJSON(run.out);
    pf::Value universalValue = answer.dictionaryValue()["universal"];
    const auto& universal = universalValue.dictionaryValue();
    pf::Value podcastValue = universal["podcast"];
    const auto& podcast = podcastValue.dictionaryValue();
    EXPECT_EQ(podcast["podcastUuid"], pf::Value(show));
    // A status of 0 is paired with a queue that must not be empty; either check alone would let a
    // podcast without queued episodes pass or hide a reported error.
    EXPECT_EQ(podcast["queueStatus"], pf::Value(0));
    pf::Value queueValue = podcast["identifiers"];
    const auto& queue = queueValue.arrayValue();
    ASSERT_FALSE(queue.empty()) << run.out;
    // Each queued URL has to satisfy the app's own test for universal identifiers and name an
    // episode in its query; a URL naming only the show would fail.
    for (const auto& identifier : queue) {
        EXPECT_TRUE(MTPlaybackIdentifierUtil::isUniversalPlaybackIdentifierURL(identifier.stringValue())) << identifier;
        auto items = URL_Mutable::queryAsDictionary(pf::URL::fromString(identifier.stringValue()));
        EXPECT_TRUE(items.contains("episodeUuid")) << identifier;
    }
    pf::Value stationValue = universal["station"];
    EXPECT_EQ(stationValue.dictionaryValue()["stationUuid"], pf::Value(station));

    // Without a container nothing is read from a library.
    auto plain = runHost({ "identifiers" });
    ASSERT_EQ(plain.status, 0) << plain.err;
    pf::Value plainAnswer = parseJSON(plain.out);
    EXPECT_FALSE(plainAnswer.dictionaryValue().contains("universal"));
    std::filesystem::remove_all(root);
}

// The host only reads the app's library: in a container whose library folder and database it cannot write, the
// library still queues the podcast, and nothing is created beside the database. Root writes anywhere, so the host
// then runs as an unprivileged user.
TEST(HostIdentifiers, ALibraryTheHostCannotWriteIsReadAndLeftAsItWas)
{
    auto root = std::filesystem::temp_directory_path() / ("voxlet-host-read-only-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    auto library = hostprocess::runHost(PODCAST_LIBRARY_PATH, { "--out", root.string(), "--shows", "4", "--summary" });
    ASSERT_EQ(library.status, 0) << library.err;
    pf::Value summary = parseJSON(library.out);
    pf::Value shows = summary.dictionaryValue()["samples"].dictionaryValue()["shows"];
    pf::String show = queuedShow(shows);
    ASSERT_FALSE(show.isEmpty()) << library.out;

    std::filesystem::path database;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The database is found by its file name, so the test does not depend on how deep in the
        // container the library program puts it.
        if (entry.path().filename() == "MTLibrary.sqlite")
            database = entry.path();
    }
    ASSERT_FALSE(database.empty());
    const auto documents = database.parent_path();
    // Names are sorted because directory iteration has no guaranteed order. SQLite keeps its
    // journal, write-ahead log and shared memory files beside the database, so any that stayed
    // behind would show up as extra names.
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(documents))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    using std::filesystem::perms;
    // Mode 0444: even the owner loses write access, so the restriction also holds when the tests
    // do not run as root.
    std::filesystem::permissions(database, perms::owner_read | perms::group_read | perms::others_read);
    // Mode 0555: without the write bit no file can be created in the folder, while the execute bit
    // still lets the host open the database through it.
    std::filesystem::permissions(documents,
        perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec | perms::others_read
            | perms::others_exec);
    // This is root itself, set to 0755 so that the unprivileged user can pass through it to reach
    // the library.
    std::filesystem::permissions(std::filesystem::temp_directory_path() / root.filename(),
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);

    // Permission bits do not bind root, so in that case setpriv changes user and group and drops
    // the supplementary groups before the host starts. Any other user needs no launcher.
    const std::string unprivileged = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    auto run = runHost({ "--container", root.string(), "identifiers", "podcastUuid=" + show.utf8() }, unprivileged);
    // From here on the checks are non-fatal, so the code that restores the permissions and removes
    // the folder is reached even when one of them fails.
    EXPECT_EQ(run.status, 0) << run.err;
    pf::Value answer = parseJSON(run.out);
    pf::Value podcast = answer.dictionaryValue()["universal"].dictionaryValue()["podcast"];
    EXPECT_EQ(podcast.dictionaryValue()["queueStatus"], pf::Value(0)) << run.out;
    EXPECT_FALSE(podcast.dictionaryValue()["identifiers"].arrayValue().empty()) << run.out << run.err;
    EXPECT_EQ(listing(), before);

    // Entries can be removed only from a folder that is writable, so the owner's rights come back
    // before the cleanup. The database may stay read-only, since deleting a file depends on its
    // folder.
    std::filesystem::permissions(documents, perms::owner_all);
    std::filesystem::remove_all(root);
}
