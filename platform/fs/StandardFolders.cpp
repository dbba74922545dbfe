/*
 * Works out the home folder and derives the other standard folders from it as fixed subpaths. Each
 * call asks home() again, so a setHome() takes effect on the next call, while strings handed out
 * earlier keep the old location. Nothing here creates a folder or checks that one exists.
 */
#include "platform/fs/StandardFolders.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace pf {

namespace {

    std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Must be used with lock() held, because it hands out a reference to the shared string.
    String& chosenHome()
    {
        static String home;
        return home;
    }

} // namespace

String StandardFolders::home()
{
    {
        std::lock_guard guard(lock());
        // An empty choice counts as none, so setHome() with an empty path brings back the
        // environment's answer.
        if (!chosenHome().isEmpty())
            return chosenHome();
    }
    if (const char* home = std::getenv("VOXLET_HOME"); home && *home)
        return String::fromUTF8Lossy(home);
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary && *temporary ? temporary : "/tmp";
    // The user id keeps users who share one temporary folder apart: user 1000 gets a name ending
    // in "-1000".
    return String::fromUTF8Lossy(folder + "/voxlet-home-" + std::to_string(::getuid()));
}

void StandardFolders::setHome(const String& path)
{
    std::lock_guard guard(lock());
    chosenHome() = path;
}

String StandardFolders::documents()
{
    return home().appendingPathComponent("Documents");
}

String StandardFolders::caches()
{
    return home().appendingPathComponent("Library/Caches");
}

String StandardFolders::preferences()
{
    return home().appendingPathComponent("Library/Preferences");
}

String StandardFolders::applicationSupport()
{
    return home().appendingPathComponent("Library/Application Support");
}

String StandardFolders::temporary()
{
    return home().appendingPathComponent("tmp");
}

} // namespace pf
