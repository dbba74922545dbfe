/*
 * Turns command line arguments into checked settings, or stops at the first mistake with one
 * message for the user. The loop splits each argument into a name and perhaps a value, then hands
 * the value to a number parser that rejects anything but a complete number in range. Rules that
 * concern several options together wait until the loop has ended, because options may come in any
 * order. If an option is repeated, the last one wins.
 */
#include "tools/podcast-library/LibraryOptions.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// Gives nullopt for text that is not entirely one number between minimum and maximum, both
// included.
std::optional<int64_t> parseInteger(const std::string& text, int64_t minimum, int64_t maximum)
{
    // strtoll would skip leading spaces and accept a plus sign, so other characters are refused
    // first. A misplaced minus passes here but is caught below: for "5-3" parsing stops at the
    // minus and *end is not zero.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<uint64_t> parseUnsigned(const std::string& text)
{
    // The minus sign is refused here because strtoull accepts it and wraps: "-1" would become
    // 18446744073709551615.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno || *end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<LibraryOptions> LibraryOptions::parse(const std::vector<std::string>& arguments, std::string* error)
{
    LibraryOptions options;
    // Lets each error path return in one statement; the caller may pass a null error to go without
    // the message.
    auto fail = [&](const std::string& message) -> std::optional<LibraryOptions> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so "--out=a=b" gives the name "--out" and the value
        // "a=b". Arguments without the leading dashes stay whole.
        if (auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Parsing goes on after this, so a mistake later in the line is still reported instead of
        // the help.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--summary") {
            if (inlineValue)
                return fail("--summary takes no value");
            options.summary = true;
            continue;
        }
        // Checked before a value is taken, so an unknown name at the end of the line is reported
        // as unknown, not as lacking a value.
        bool known = name == "--out" || name == "--shows" || name == "--episodes-per-show" || name == "--stations"
            || name == "--seed" || name == "--data-version";
        if (!known)
            return fail("unknown argument '" + arguments[i] + "'");
        std::string value;
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return fail(name + " needs a value");

        // Writes the field only when the value is good, so a failed option leaves the default in
        // place.
        auto integer = [&](int64_t minimum, int64_t maximum, int64_t& field) -> bool {
            auto parsed = parseInteger(value, minimum, maximum);
            if (!parsed)
                return false;
            field = *parsed;
            return true;
        };
        auto range = [](int64_t minimum, int64_t maximum) {
            return " (a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + ")";
        };
        if (name == "--out") {
            if (value.empty())
                return fail("--out needs a folder");
            options.outputPath = value;
        } else if (name == "--shows") {
            if (!integer(0, maximumShows, options.shows))
                return fail("bad --shows '" + value + "'" + range(0, maximumShows));
        } else if (name == "--episodes-per-show") {
            if (!integer(0, maximumEpisodesPerShow, options.episodesPerShow))
                return fail("bad --episodes-per-show '" + value + "'" + range(0, maximumEpisodesPerShow));
        } else if (name == "--stations") {
            if (!integer(0, maximumStations, options.stations))
                return fail("bad --stations '" + value + "'" + range(0, maximumStations));
        } else if (name == "--data-version") {
            constexpr int64_t largest = std::numeric_limits<int32_t>::max();
            if (!integer(0, largest, options.dataVersion))
                return fail("bad --data-version '" + value + "'" + range(0, largest));
        } else {
            // Only --seed can get here, since the names were checked above. It has its own parser
            // because seeds use the full unsigned 64-bit range, which int64_t cannot hold.
            auto seed = parseUnsigned(value);
            if (!seed)
                return fail("bad --seed '" + value + "' (a whole number from 0 to 18446744073709551615)");
            options.seed = *seed;
        }
    }

    // Help must come before the checks below, or "--help" alone would fail for want of --out.
    if (options.help)
        return options;
    if (options.outputPath.empty())
        return fail("--out DIR is required");
    // Each count can be within its own bound while the product is not: 100000 shows of 1000
    // episodes just pass, 1001 episodes do not. The product cannot overflow, as the bounds limit
    // it to 100000000000.
    if (options.shows * options.episodesPerShow > maximumEpisodes)
        return fail("too many episodes: at most " + std::to_string(maximumEpisodes) + " in one library");
    return options;
}

// The defaults in this text are written out by hand, so a change to the initial values in
// LibraryOptions must be repeated here.
std::string LibraryOptions::usage(const std::string& programName)
{
    return "Usage: " + programName
        + " --out DIR [--shows N] [--episodes-per-show N] [--stations N] [--seed N]\n"
          "       [--data-version N] [--summary]\n"
          "\n"
          "Writes a podcast app's data into DIR, which becomes a container root: the podcast app's data\n"
          "container (Applications/com.vornel.podcasts, with the snapshot property lists Documents/PodcastsDB.plist\n"
          "and Documents/PodcastsDiff.plist), its bundle (Bundles/com.vornel.podcasts, naming the library model)\n"
          "and its shared group container (Shared/AppGroup/<group>, with the library database\n"
          "Documents/MTLibrary.sqlite and the shared preferences suite holding the data version).\n"
          "\n"
          "The library holds serial, episodic and timely shows with seasons, trailers and bonus episodes; played,\n"
          "partly played and unplayed episodes; explicit episodes; shows whose feed is gone; hidden shows;\n"
          "stations and a category tree. The same seed always writes the same library.\n"
          "\n"
          "Options:\n"
          "  --out DIR               the folder to write (required). It is written beside DIR first and moved\n"
          "                          into place at the end; an earlier output of this tool, or an empty folder,\n"
          "                          is replaced, any other existing DIR is refused.\n"
          "  --shows N               number of shows (default 36)\n"
          "  --episodes-per-show N   episodes of every show (default 24)\n"
          "  --stations N            number of stations (default 4)\n"
          "  --seed N                seed of the generated content (default 1)\n"
          "  --data-version N        library data version stored in the shared preferences (default 31, the\n"
          "                          only version the library opens)\n"
          "  --summary               print one JSON object with the counts and sample identifiers\n"
          "  --help                  show this text\n"
          "\n"
          "Large runs report their progress on standard error. Exit status: 0 on success, 1 when the library\n"
          "cannot be written, 2 for a bad command line.\n";
}
