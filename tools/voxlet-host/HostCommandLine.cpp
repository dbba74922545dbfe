/*
 * Reads the host's words from left to right in two phases: options up to the first plain word,
 * which fixes the mode, then words whose meaning depends on that mode. Checks that need the whole
 * line, such as the required container and the existence of files, come after the loop. The
 * accessors are meaningful only once parse has answered true, since a failure leaves the fields
 * read so far in place.
 */
#include "tools/voxlet-host/HostCommandLine.h"

#include "tools/voxlet-host/HostInput.h"

// Adjacent literals join into one string, so a line ends only where a piece has its own newline;
// the first two pieces form a single usage line.
const char* HostCommandLine::usage()
{
    return "usage: voxlet-host --container DIR [--scenario FILE] [--request FILE] [--format json|plist] CLASS "
           "[KEY=VALUE ...]\n"
           "       voxlet-host --container DIR sync [--anchor A] [--validity V]\n"
           "       voxlet-host [--container DIR] identifiers [KEY=VALUE ...]\n"
           "       voxlet-host --help\n"
           "\n"
           "The stand-in voice assistant. It loads the voxlet bundle (the file named by VOXLET_BUNDLE, else voxlet.so\n"
           "of the build tree) and runs its load hook, loads the scenario of the scripted services, runs one request\n"
           "off the main thread while the main thread runs the main queue, and prints one object on standard output:\n"
           "  {\"result\": <result dictionary>, \"service\": [<calls that reached the now-playing service>]}\n"
           "\n"
           "  --container DIR   folder that holds the podcast app's containers (required for CLASS and sync)\n"
           "  --scenario FILE   scenario of the scripted platform services (JSON or property list): the now-playing\n"
           "                    service's devices and answers, and under \"securityConnection\" the security\n"
           "                    connection's; without it, the file named by VOXLET_NOWPLAYING_SCENARIO, if any\n"
           "  --request FILE    request properties as one dictionary (JSON or property list); KEY=VALUE wins\n"
           "  --format F        format of the output: json (default) or plist (XML property list)\n"
           "  CLASS             command class of the request, e.g. POPlayPodcasts, created by name\n"
           "  KEY=VALUE         a request property; repeatable. VALUE is read as JSON when it parses (numbers,\n"
           "                    booleans, arrays, objects for domain objects, e.g.\n"
           "                    podcastCollection='{\"identifier\":\"x-sampcollection-podcast://device/UUID\"}')\n"
           "                    and as a string otherwise\n"
           "  sync              run the vocabulary sync of the bundle's sync handler from anchor A with validity V\n"
           "                    (each absent when not given); the result lists the changes in order:\n"
           "                    {\"validity\", \"reset\" (the new validity, when the handler asked for a reset),\n"
           "                     \"changes\": [{\"anchor\", \"postAnchor\", \"isDelete\", \"object\"}], \"anchor\"}\n"
           "  identifiers       build the playback-queue identifiers of a few demo requests and read each back;\n"
           "                    keys: playbackOrder, podcastUuid, storeCollectionId, storeTrackId, stationUuid\n"
           "\n"
           "Exit status: 0 when the bundle answered (a failure dictionary included), 1 when the bundle cannot be\n"
           "loaded, the request raised an exception or the answer cannot be written, 2 for a usage error (an unknown\n"
           "command class, an unknown property or a value that does not fit it, a malformed scenario or request\n"
           "file, a scenario key no service reads or a scenario value of the wrong kind included), 3 when no\n"
           "answer came within 30 seconds (VOXLET_HOST_TIMEOUT: other seconds).\n";
}

bool HostCommandLine::parse(const std::vector<std::string>& words, std::string& error)
{
    *this = HostCommandLine();
    // False while options are still accepted; the first word that is no option makes it true for
    // the rest of the line.
    bool hasCommand = false;
    size_t index = 0;

    // Steps the index onto the value, and the loop's own increment then moves past it. An empty
    // value counts as missing, but one that starts with '-' is taken as it stands, so "--container
    // --help" names a folder called "--help".
    auto takeValue = [&](const std::string& option, std::string& value) {
        if (index + 1 >= words.size() || words[index + 1].empty()) {
            error = option + " needs a value";
            return false;
        }
        value = words[++index];
        return true;
    };

    for (; index < words.size(); ++index) {
        const std::string& word = words[index];
        // Help is recognised before and after the command and returns at once, so neither a
        // container nor a command is needed. A faulty word earlier on the line still fails first.
        if (word == "--help" || word == "-h") {
            m_mode = Mode::Help;
            return true;
        }
        // These options must come before the command. After a class name, "--format json" is read
        // as properties and fails for want of an '='.
        if (!hasCommand) {
            if (word == "--container") {
                if (!takeValue(word, m_container))
                    return false;
                continue;
            }
            if (word == "--scenario") {
                if (!takeValue(word, m_scenario))
                    return false;
                continue;
            }
            if (word == "--request") {
                if (!takeValue(word, m_request))
                    return false;
                continue;
            }
            // The name must match exactly, in lower case. As with the other options, a repeated
            // one replaces the earlier value.
            if (word == "--format") {
                std::string format;
                if (!takeValue(word, format))
                    return false;
                if (format == "json")
                    m_format = Format::JSON;
                else if (format == "plist")
                    m_format = Format::PropertyList;
                else {
                    error = "--format must be json or plist, not '" + format + "'";
                    return false;
                }
                continue;
            }
            // Comes after the known options, so whatever still starts with '-' here is a mistake
            // and not a class name.
            if (word.starts_with("-")) {
                error = "unknown option '" + word + "'";
                return false;
            }
            hasCommand = true;
            // The words "sync" and "identifiers" are reserved, so a command class of either name
            // could not be reached. Any other word is accepted as a class name here; whether the
            // class exists is found out when the command is created.
            if (word == "sync")
                m_mode = Mode::Sync;
            else if (word == "identifiers")
                m_mode = Mode::Identifiers;
            else {
                m_mode = Mode::Command;
                m_commandClass = word;
            }
            continue;
        }

        // Sync takes no properties, so this branch ends in either another option or an error and
        // never reaches the KEY=VALUE code.
        if (m_mode == Mode::Sync) {
            if (word == "--anchor") {
                if (!takeValue(word, m_anchor))
                    return false;
                // Set only once a value has been taken, so a caller can tell an anchor that was
                // given from one left out.
                m_hasAnchor = true;
                continue;
            }
            if (word == "--validity") {
                if (!takeValue(word, m_validity))
                    return false;
                m_hasValidity = true;
                continue;
            }
            error = "sync takes only --anchor and --validity, not '" + word + "'";
            return false;
        }

        // Only the first '=' separates, so a value may contain more: "title=a=b" gives the key
        // "title" and the value "a=b". "title=" gives an empty value, while "=b" has no key and is
        // refused.
        auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "expected KEY=VALUE, not '" + word + "'";
            return false;
        }
        // Repeated keys are all kept, in the order given, and the values remain plain text at this
        // stage.
        m_arguments.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }

    if (!hasCommand) {
        error = "missing command class";
        return false;
    }
    // Identifiers can do without a container, but one that is given must still be an existing
    // folder, as the next check requires.
    if (m_mode != Mode::Identifiers && m_container.empty()) {
        error = "--container DIR is required";
        return false;
    }
    if (!m_container.empty() && !HostInput::checkFolder(m_container, "container folder", error))
        return false;
    if (!m_scenario.empty() && !HostInput::checkFile(m_scenario, "scenario file", error))
        return false;
    // The mode is known only after the whole line is read, because --request stands before the
    // word that sets it.
    if (!m_request.empty() && m_mode != Mode::Command) {
        error = "--request is only for a command class";
        return false;
    }
    // Without a request file there is nothing left to check; otherwise the check's answer, and the
    // reason it stores, become those of parse.
    return m_request.empty() || HostInput::checkFile(m_request, "request file", error);
}
