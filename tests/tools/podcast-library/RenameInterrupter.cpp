// Preloaded into the tool by a test: performs renames as usual, and kills the process right after the first one
// that moves the folder named by RENAME_INTERRUPTER_TARGET, the way a power cut or a kill would stop a run there.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int renameNow(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

void stopIfWatched(const char* from, const char* to)
{
    const char* watched = std::getenv("RENAME_INTERRUPTER_TARGET");
    if (watched && (!std::strcmp(from, watched) || !std::strcmp(to, watched)))
        kill(getpid(), SIGKILL);
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    int result = renameNow(AT_FDCWD, from, AT_FDCWD, to, 0);
    if (!result)
        stopIfWatched(from, to);
    return result;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    int result = renameNow(fromFolder, from, toFolder, to, flags);
    if (!result)
        stopIfWatched(from, to);
    return result;
}
