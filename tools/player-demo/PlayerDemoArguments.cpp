/*
 * Reads the words of the command line from left to right into the arguments structure. Flags take
 * effect at once, while an option takes the following word as its value, and both time options go
 * through one number reader with one range. Parsing stops at the first bad word, and fields set by
 * the words before it keep their new values.
 */
#include "tools/player-demo/PlayerDemoArguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool readSeconds(const std::string& option, const std::string& text, double& seconds, std::string& error)
{
    char* end = nullptr;
    errno = 0;
    double value = text.empty() ? NAN : std::strtod(text.c_str(), &end);
    // The empty text is tested first because the end pointer is then still null. The finite test
    // refuses "nan" and "inf", which strtod accepts as numbers.
    if (text.empty() || *end || errno || !std::isfinite(value) || value < 0
        || value > PlayerDemoArguments::maximumSeconds) {
        error = option + " takes a number of seconds from 0 to 86400, not '" + text + "'";
        return false;
    }
    seconds = value;
    return true;
}

} // namespace

const char* PlayerDemoArguments::usage()
{
    return "usage: player-demo [--scenario FILE] [--seconds N] [--sleep-timer S] [--verbose]\n";
}

bool PlayerDemoArguments::parse(
    const std::vector<std::string>& words, PlayerDemoArguments& arguments, std::string& error)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help") {
            // Parsing goes on after this, so a bad word later in the line still fails.
            arguments.help = true;
            continue;
        }
        if (word == "--verbose") {
            arguments.verbose = true;
            continue;
        }
        if (word != "--scenario" && word != "--seconds" && word != "--sleep-timer") {
            error = "unknown argument '" + word + "'";
            return false;
        }
        // An option in last place is refused before the index moves on to its value.
        if (i + 1 == words.size()) {
            error = word + " needs a value";
            return false;
        }
        const std::string& value = words[++i];
        if (word == "--scenario")
            arguments.scenarioPath = value;
        else if (!readSeconds(word, value, word == "--seconds" ? arguments.seconds : arguments.sleepTimer, error))
            return false;
    }
    return true;
}
