#pragma once

// Runs the built voxlet-host as a separate process and captures what it prints.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hostprocess {

struct Run {
    int status { -1 };
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& word)
{
    std::string result = "'";
    for (char c : word) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the host at `host` with the words through the shell, capturing both streams; `environment` is prefixed as is.
inline Run runHost(const std::string& host, const std::vector<std::string>& words, const std::string& environment = "")
{
    auto folder = std::filesystem::temp_directory_path() / ("voxlet_host_run_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string command = environment + " " + quoted(host);
    for (const auto& word : words)
        command += " " + quoted(word);
    command += " >" + quoted((folder / "out").string()) + " 2>" + quoted((folder / "err").string()) + " </dev/null";

    Run run;
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(folder / "out");
    run.err = readFile(folder / "err");
    std::filesystem::remove_all(folder);
    return run;
}

} // namespace hostprocess
