#pragma once

#include "tests/support/TemporaryFolder.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status { -1 }; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::string folder; // the working folder; the test's own when empty
    std::vector<std::pair<std::string, std::string>> environment; // set for the program
    std::vector<std::string> unset; // removed from its environment
    rlim_t fileSizeLimit { 0 }; // caps every file it writes when above 0
};

// Runs a built program to its end and answers what it wrote on standard output and standard error.
inline ProgramRun runProgram(
    const std::string& program, const std::vector<std::string>& arguments, const ProgramOptions& options = {})
{
    TemporaryFolder output;
    std::string outPath = output.file("out");
    std::string errPath = output.file("err");
    pid_t child = fork();
    if (child == 0) {
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const auto& name : options.unset)
            unsetenv(name.c_str());
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (options.fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing the program
            rlimit limit { options.fileSizeLimit, options.fileSizeLimit };
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    };
    run.out = read(outPath);
    run.err = read(errPath);
    return run;
}

} // namespace testsupport
