/*
 * Turns the command line into one run of the report over a container folder. The order of the
 * steps matters: the container root is set first because the database path is looked up beneath
 * it, the files are checked next, and the damage hook is installed before the report opens the
 * library. A wrong command line ends with status 2, a library that cannot be used with status 1.
 */
#include "platform/foundation/Exception.h"
#include "platform/fs/Applications.h"
#include "tools/library-processors/DerivedCountsReport.h"
#include "tools/library-processors/LibraryFiles.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* usage = "usage: library-processors --container DIR [--shows N]\n"
                    "Runs the podcast library's derived-property processor once over the library in the container\n"
                    "root DIR (as written by podcast-library) and prints the per-show counts it derived, their texts\n"
                    "and the first show's detail sections. --shows: how many shows to list (default 5).\n";

int fail(const std::string& message)
{
    std::cerr << "library-processors: " << message << "\nTry 'library-processors --help' for more information.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string container;
    int64_t shows = 5;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Words are handled from left to right, so help is printed only if no earlier word was
        // refused.
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
        // Tested for both options together, so that the steps to the next word below cannot run
        // past the end.
        if ((argument == "--container" || argument == "--shows") && i + 1 == arguments.size())
            return fail(argument + " needs a value");
        if (argument == "--container") {
            container = arguments[++i];
        } else if (argument == "--shows") {
            const std::string& text = arguments[++i];
            char* end = nullptr;
            errno = 0;
            long long value = std::strtoll(text.c_str(), &end, 10);
            // Each test catches a different input: an empty text leaves nothing after the number
            // and would pass as 0, "5x" stops before its end, and a number too large for the type
            // sets errno, which was cleared for this purpose.
            if (text.empty() || *end || errno || value < 0 || value > 1000)
                return fail("--shows takes a count from 0 to 1000, not '" + text + "'");
            shows = value;
        } else {
            return fail("unknown argument '" + argument + "'");
        }
    }
    if (container.empty())
        return fail("--container is required");

    pf::Applications::setContainerRoot(pf::String::fromUTF8Lossy(container));
    std::string error;
    if (!LibraryFiles::checkBeforeOpening(&error)) {
        std::cerr << "library-processors: " << error << '\n';
        return 1;
    }
    LibraryFiles::reportDamageOnExit();
    bool reported = false;
    // An exception from the platform layer becomes an ordinary error text, so both kinds of
    // failure leave through the same message and status.
    try {
        reported = DerivedCountsReport(shows).run(std::cout, &error);
    } catch (const pf::Exception& exception) {
        error = "the library cannot be used: " + exception.reason().utf8();
    }
    if (!reported) {
        std::cerr << "library-processors: " << error << '\n';
        return 1;
    }
    return 0;
}
