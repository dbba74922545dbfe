#include "tools/voxlet-host/HostCommandLine.h"

#include <filesystem>

const char* HostCommandLine::usage()
{
    return "usage: voxlet-host --container DIR [--scenario FILE] [--format json|plist] CLASS [KEY=VALUE ...]\n"
           "       voxlet-host --container DIR sync [--anchor A] [--validity V]\n"
           "       voxlet-host [--container DIR] identifiers [KEY=VALUE ...]\n"
           "       voxlet-host --help\n"
           "\n"
           "The stand-in voice assistant. It loads the voxlet bundle (the file named by VOXLET_BUNDLE, else voxlet.so\n"
           "of the build tree), runs one request and prints one object on standard output:\n"
           "  {\"result\": <result dictionary>, \"service\": [<calls that reached the now-playing service>]}\n"
           "\n"
           "  --container DIR   folder that holds the podcast app's containers (required for CLASS and sync)\n"
           "  --scenario FILE   scenario of the scripted platform services (JSON or property list)\n"
           "  --format F        format of the output: json (default) or plist (XML property list)\n"
           "  CLASS             command class of the request, e.g. POPlayPodcasts\n"
           "  KEY=VALUE         a request property; repeatable\n"
           "  sync              run the vocabulary sync from anchor A (default 0) with validity V\n"
           "  identifiers       build the playback-queue identifiers of a few demo requests and read each back;\n"
           "                    keys: playbackOrder, podcastUuid, storeCollectionId, storeTrackId, stationUuid\n"
           "\n"
           "Exit status: 0 when the bundle answered, 1 when the bundle cannot be loaded or the answer not written,\n"
           "2 for a usage error or an unknown command class, 3 when no answer came within 30 seconds.\n";
}

bool HostCommandLine::parse(const std::vector<std::string>& words, std::string& error)
{
    *this = HostCommandLine();
    bool hasCommand = false;
    size_t index = 0;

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
        if (word == "--help" || word == "-h") {
            m_mode = Mode::Help;
            return true;
        }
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
            if (word.starts_with("-")) {
                error = "unknown option '" + word + "'";
                return false;
            }
            hasCommand = true;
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

        if (m_mode == Mode::Sync) {
            if (word == "--anchor") {
                if (!takeValue(word, m_anchor))
                    return false;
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

        auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "expected KEY=VALUE, not '" + word + "'";
            return false;
        }
        m_arguments.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }

    if (!hasCommand) {
        error = "missing command class";
        return false;
    }
    if (m_mode != Mode::Identifiers && m_container.empty()) {
        error = "--container DIR is required";
        return false;
    }
    if (!m_container.empty() && !std::filesystem::is_directory(m_container)) {
        error = "container folder '" + m_container + "' does not exist";
        return false;
    }
    if (!m_scenario.empty() && !std::filesystem::is_regular_file(m_scenario)) {
        error = "scenario file '" + m_scenario + "' does not exist";
        return false;
    }
    return true;
}
