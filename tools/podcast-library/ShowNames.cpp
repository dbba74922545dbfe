/*
 * Composes podcast titles, people, descriptions and summaries by filling fixed sentence shapes
 * with entries from word lists. Where a generator is passed in, it chooses the shape and the
 * words, so the caller's generator carries the only state from call to call. Larger texts reuse
 * smaller ones: an author may be a network or a person, and an episode title may name a guest.
 * Trailer titles, station titles and slugs take no generator and depend on their arguments alone.
 */
#include "tools/podcast-library/ShowNames.h"

#include <cctype>

namespace {

// The joining code supplies the spaces and punctuation, so entries in these lists have none at
// either end unless it belongs to the phrase.
const char* const adjectives[] = { "Curious", "Quiet", "Restless", "Midnight", "Golden", "Hidden", "Wandering",
    "Electric", "Patient", "Crooked", "Gentle", "Velvet", "Borrowed", "Northern", "Salty", "Paper", "Copper",
    "Backyard", "Overdue", "Unfinished", "Tiny", "Slow", "Sunday", "Honest", "Distant", "Open", "Second", "Lucky",
    "Rainy", "Foggy", "Humble", "Clever", "Wild", "Little", "Lost", "Bright", "Strange", "Careful", "Noisy", "Sleepy",
    "Brave", "Stubborn", "Silver", "Rusty", "Spare", "Loose", "Wobbly", "Late", "Early", "Polished" };

// Singular and without an article, because the shapes put "The", "from the" or a possessive in
// front of them.
const char* const nouns[] = { "Lantern", "Orchard", "Compass", "Kitchen", "Atlas", "Workshop", "Harbor", "Attic",
    "Almanac", "Garden", "Signal", "Ledger", "Hallway", "Notebook", "Island", "Telescope", "Bakery", "Library",
    "Engine", "Canvas", "Meadow", "Circuit", "Teapot", "Archive", "Bicycle", "Porch", "Radio", "Map", "Lighthouse",
    "Pantry", "Studio", "Quarry", "Greenhouse", "Station", "Caravan", "Tapestry", "Ferry", "Chalkboard", "Fountain",
    "Campfire", "Typewriter", "Postcard", "Windmill", "Satchel", "Hourglass", "Tavern", "Market", "Laboratory",
    "Balcony", "Trellis" };

const char* const topics[] = { "History", "Science", "Money", "Cooking", "Gardening", "Design", "Startups", "Parenting",
    "Fitness", "Film", "Books", "Music", "Astronomy", "Philosophy", "Language", "Travel", "Comedy", "Sports", "Chess",
    "Woodworking", "Photography", "Architecture", "Psychology", "Economics", "Mythology", "Oceans", "Weather", "Poetry",
    "Coffee", "Birdwatching" };

const char* const places[] = { "Marlow Bay", "Fenwick", "Ashgrove", "Port Calloway", "Bramble Hill", "Dunmore",
    "Eastwater", "Hollin Creek", "Kestrel Point", "Larkspur", "Millbrook", "Oakhaven", "Quillon", "Redfern",
    "Stonebridge", "Thornbury", "Umberlea", "Westmarch", "Yarrow Vale", "Zennor Flats" };

const char* const firstNames[] = { "Ada", "Bram", "Celia", "Dario", "Edith", "Felix", "Greta", "Hugo", "Ines", "Jonah",
    "Keira", "Lionel", "Mira", "Nico", "Odette", "Pavel", "Quinn", "Rosa", "Silas", "Tamsin", "Ulric", "Vera",
    "Wendell", "Xenia", "Yusuf", "Zora", "Amara", "Benedikt", "Cosima", "Desmond" };

const char* const lastNames[] = { "Ashby", "Brennick", "Calloway", "Dunstan", "Everly", "Fairweather", "Gallant",
    "Halloran", "Ingram", "Jessup", "Kettering", "Lovell", "Marchetti", "Nightingale", "Okafor", "Pemberton", "Quint",
    "Rourke", "Salinger", "Thackery", "Underwood", "Valdez", "Winslow", "Yates", "Zeller", "Abernathy", "Blackwood",
    "Castellan", "Drummond", "Eastlake" };

const char* const networkWords[] = { "Audio", "Media", "Radio Works", "Sound Collective", "Studios", "Broadcasting",
    "Listening House", "Podcast Network", "Productions", "Voices" };

// An object follows directly wherever a verb is used, which is why an entry may end in a
// preposition: "Waiting for" gives "Waiting for the Tide".
const char* const verbs[] = { "Finding", "Building", "Forgetting", "Chasing", "Mending", "Counting", "Planting",
    "Untangling", "Measuring", "Rethinking", "Saving", "Crossing", "Reading", "Sketching", "Waiting for" };

// An article inside an entry is lower case because an object never opens a title or a sentence;
// something else always stands before it.
const char* const objects[] = { "the Perfect Loaf", "Lost Letters", "Small Wins", "the Long Winter", "Old Maps",
    "Quiet Cities", "Borrowed Time", "the Last Train", "Broken Clocks", "Tiny Houses", "the Night Sky",
    "Second Chances", "Forgotten Recipes", "Paper Boats", "the Open Road", "Empty Rooms", "Big Questions",
    "Simple Machines", "the Tide", "Strange Weather" };

const char* const chapterWords[] = { "The Arrival", "A Door Left Open", "Under the Floorboards", "The Witness",
    "What the River Kept", "Static", "The Second Letter", "Low Tide", "The Inventory", "Night Shift", "The Other Side",
    "Ashes", "A Name on the List", "Homecoming", "The Last Word", "Crossroads", "The Visitor", "Fault Lines",
    "Paper Trail", "The Reckoning" };

const char* const descriptionOpenings[]
    = { "Every week", "Twice a month", "In each episode", "Once a week", "Every few days" };
// Each phrase takes the show's title as its subject and a topic as its object, as in "Every week,
// Notes from Fenwick takes a slow look at Chess with plenty of detours."
const char* const descriptionMiddles[]
    = { "sits down with a guest to talk about", "takes a slow look at", "digs into the stories behind",
          "answers listener questions about", "wanders through", "pulls apart the little mysteries of" };
// The full stop belongs to the entry, since showDescription adds nothing after it.
const char* const descriptionEndings[] = { "and why it matters.", "with plenty of detours.",
    "one conversation at a time.", "without taking itself too seriously.", "and what we can learn from it." };

// Phrases that need a colon or comma carry it themselves; episodeSummary adds just a space.
const char* const summaryPhrases[]
    = { "We talk about", "This week:", "In this episode,", "A conversation about", "Listener mail and", "Notes on" };

// Unlike the other lists, this one is read by position, so its order decides which station gets
// which title.
const char* const stationTitles[] = { "Morning Commute", "Weekend Listening", "Deep Dives", "Stories", "Quick Hits",
    "Long Drives", "Bedtime", "Workout Mix", "Catch Up", "Learning", "Kitchen Radio", "Road Trip" };

} // namespace

// One draw selects the shape and further draws fill it. The default branch takes the value left
// over by cases 0 to 8, so a new shape needs both a new case and a larger bound.
std::string ShowNames::showTitle(SeededRandom& random)
{
    switch (random.below(10)) {
    case 0:
        return std::string("The ") + random.pick(adjectives) + " " + random.pick(nouns);
    case 1:
        return std::string(random.pick(nouns)) + " & " + random.pick(nouns);
    case 2:
        return std::string(random.pick(adjectives)) + " " + random.pick(topics) + " Hour";
    case 3:
        return std::string(random.pick(firstNames)) + "'s " + random.pick(nouns);
    case 4:
        return std::string(random.pick(topics)) + " from the " + random.pick(nouns);
    case 5:
        return std::string("Inside the ") + random.pick(adjectives) + " " + random.pick(nouns);
    case 6:
        return std::string("Notes from ") + random.pick(places);
    case 7:
        return std::string(random.pick(adjectives)) + " " + random.pick(nouns) + " Podcast";
    case 8:
        return std::string("The ") + random.pick(places) + " " + random.pick(topics) + " Show";
    default:
        return std::string(random.pick(verbs)) + " " + random.pick(objects);
    }
}

std::string ShowNames::personName(SeededRandom& random)
{
    return std::string(random.pick(firstNames)) + " " + random.pick(lastNames);
}

// Two of the four values fall to the default, so with even draws a single person is twice as
// likely as a pair of surnames or a network.
std::string ShowNames::showAuthor(SeededRandom& random)
{
    switch (random.below(4)) {
    case 0:
        return std::string(random.pick(lastNames)) + " & " + random.pick(lastNames);
    case 1:
        return network(random);
    default:
        return personName(random);
    }
}

std::string ShowNames::network(SeededRandom& random)
{
    return std::string(random.pick(lastNames)) + " " + random.pick(networkWords);
}

// The title goes in unchanged, so the description names the same show as the title the caller
// passes.
std::string ShowNames::showDescription(SeededRandom& random, const std::string& title)
{
    return std::string(random.pick(descriptionOpenings)) + ", " + title + " " + random.pick(descriptionMiddles) + " "
        + random.pick(topics) + " " + random.pick(descriptionEndings);
}

std::string ShowNames::episodeTitle(SeededRandom& random, bool serial, int64_t episodeNumber)
{
    // Serial shows need the number in every title to keep chapters in order: episode 3 may become
    // "Chapter 3: Low Tide".
    if (serial)
        return "Chapter " + std::to_string(episodeNumber) + ": " + random.pick(chapterWords);
    // Only the first of these shapes shows the episode number; the others ignore it.
    switch (random.below(5)) {
    case 0:
        return std::to_string(episodeNumber) + ": " + random.pick(verbs) + " " + random.pick(objects);
    case 1:
        return std::string(random.pick(verbs)) + " " + random.pick(objects) + " with " + personName(random);
    case 2:
        return std::string("The ") + random.pick(adjectives) + " " + random.pick(nouns) + " Problem";
    case 3:
        return std::string("Ask Us Anything: ") + random.pick(topics);
    default:
        return std::string(random.pick(topics)) + ", " + random.pick(objects) + " and " + random.pick(objects);
    }
}

// Season 1, and any lower number, introduces the show by name. From season 2 on the name is left
// out: season 2 gives "Season 2 Trailer".
std::string ShowNames::trailerTitle(const std::string& showTitle, int64_t season)
{
    if (season > 1)
        return "Season " + std::to_string(season) + " Trailer";
    return "Introducing " + showTitle;
}

std::string ShowNames::bonusTitle(SeededRandom& random)
{
    return std::string("Bonus: ") + random.pick(verbs) + " " + random.pick(objects);
}

// With the phrase "We talk about", a result could be "We talk about the Tide, Chess and Old Maps."
std::string ShowNames::episodeSummary(SeededRandom& random)
{
    return std::string(random.pick(summaryPhrases)) + " " + random.pick(objects) + ", " + random.pick(topics) + " and "
        + random.pick(objects) + ".";
}

std::string ShowNames::stationTitle(size_t index)
{
    // Taken from the array itself, so adding a title needs no change here.
    constexpr size_t count = sizeof(stationTitles) / sizeof(stationTitles[0]);
    std::string title = stationTitles[index % count];
    // The first pass through the list stays bare and later passes are numbered from 2. With 12
    // titles, index 11 is "Road Trip", index 12 is "Morning Commute 2", and index 25 is "Weekend
    // Listening 3" (25 % 12 = 1, 25 / 12 + 1 = 3).
    if (index >= count)
        title += " " + std::to_string(index / count + 1);
    return title;
}

// Different texts can share a slug, as "Map & Radio" and "Map Radio" both give "map-radio", and a
// text without letters or digits gives an empty one.
std::string ShowNames::slug(const std::string& text)
{
    std::string result;
    // The character functions are undefined for negative values other than EOF, which a plain char
    // may hold for bytes above 127.
    for (unsigned char c : text) {
        // A run of other characters becomes one hyphen, and none is written while the result is
        // empty: "Ada's Lantern" becomes "ada-s-lantern".
        if (std::isalnum(c))
            result += char(std::tolower(c));
        else if (!result.empty() && result.back() != '-')
            result += '-';
    }
    // Text that ends in punctuation leaves a hyphen behind: "Who?" is "who-" until this step.
    while (!result.empty() && result.back() == '-')
        result.pop_back();
    return result;
}
