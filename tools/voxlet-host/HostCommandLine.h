#pragma once

#include <string>
#include <utility>
#include <vector>

// The host's command line:
//   voxlet-host --container DIR [--scenario FILE] [--request FILE] [--format json|plist] CLASS [KEY=VALUE ...]
//   voxlet-host --container DIR sync [--anchor A] [--validity V]
//   voxlet-host [--container DIR] identifiers [KEY=VALUE ...]
//   voxlet-host --help
class HostCommandLine {
public:
    enum class Mode { Help, Command, Sync, Identifiers };
    enum class Format { JSON, PropertyList };
    using Argument = std::pair<std::string, std::string>;

    // Answers false with a one-line reason in `error` when the words do not form a valid command line.
    bool parse(const std::vector<std::string>& words, std::string& error);

    static const char* usage();

    Mode mode() const { return m_mode; }
    const std::string& container() const { return m_container; }
    const std::string& scenario() const { return m_scenario; }
    const std::string& request() const { return m_request; }
    Format format() const { return m_format; }
    const std::string& commandClass() const { return m_commandClass; }
    const std::vector<Argument>& arguments() const { return m_arguments; }
    const std::string& anchor() const { return m_anchor; }
    const std::string& validity() const { return m_validity; }
    bool hasAnchor() const { return m_hasAnchor; }
    bool hasValidity() const { return m_hasValidity; }

private:
    Mode m_mode { Mode::Command };
    std::string m_container;
    std::string m_scenario;
    std::string m_request;
    Format m_format { Format::JSON };
    std::string m_commandClass;
    std::vector<Argument> m_arguments;
    std::string m_anchor;
    std::string m_validity;
    bool m_hasAnchor { false };
    bool m_hasValidity { false };
};
