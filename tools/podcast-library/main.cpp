/*
 * Parses the options, writes the library they describe and turns the outcome into an exit status:
 * 0 for success or help, 1 for a failed write, 2 for bad arguments. Progress and errors go to
 * standard error, which leaves standard output to the help text and the JSON summary.
 */
#include "tools/podcast-library/ContainerWriter.h"
#include "tools/podcast-library/LibraryOptions.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = LibraryOptions::parse(arguments, &error);
    if (!options) {
        std::cerr << "podcast-library: " << error << "\nTry 'podcast-library --help' for more information.\n";
        return 2;
    }
    if (options->help) {
        std::cout << LibraryOptions::usage("podcast-library");
        return 0;
    }

    // On a terminal the progress line rewrites itself; elsewhere every report is a line of its own.
    const bool terminal = isatty(STDERR_FILENO);
    ContainerWriter writer(*options, [terminal](const std::string& line, bool final) {
        if (terminal)
            std::cerr << "\r\033[K" << line << (final ? "\n" : "") << std::flush;
        else
            std::cerr << line << '\n';
    });
    if (!writer.write(&error)) {
        // The last progress line may still be open, so it is erased before the error takes its
        // place.
        if (terminal)
            std::cerr << "\r\033[K";
        std::cerr << "podcast-library: " << error << '\n';
        return 1;
    }
    if (options->summary)
        std::cout << writer.summary().json(writer.outputPath()) << '\n';
    return 0;
}
