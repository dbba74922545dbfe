/*
 * Finds out whether a library database can be written and read soundly before the library itself
 * opens it. The path is resolved first, then write access is tested on the file, its folder and
 * any companion files, and the costlier page check by SQLite comes last. The first test that fails
 * fills the error text and ends the sequence. Damage met later, while the library is in use, is
 * handled separately by an exit hook.
 */
#include "tools/library-processors/LibraryFiles.h"

#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTManagedObjectContext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// For the effective user, as the open will be made; a read-only file system answers EROFS.
bool writable(const std::string& path, std::string* error)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return true;
    *error = "the library cannot be written: " + path + ": " + std::strerror(errno);
    return false;
}

// Read-only, and immutable while no write-ahead log exists, so that nothing appears beside the file.
bool passesQuickCheck(const std::string& path, bool hasWriteAheadLog, std::string* error)
{
    std::string uri = "file:";
    for (char c : path) {
        // In a URI a percent sign starts an escape, a question mark the parameters and a hash sign
        // the fragment. Left as they are, they would cut or change the file name: /a#1?.db must
        // become /a%231%3f.db.
        if (c == '%' || c == '?' || c == '#')
            uri += c == '%' ? "%25" : c == '?' ? "%3f" : "%23";
        else
            uri += c;
    }
    uri += hasWriteAheadLog ? "?mode=ro" : "?immutable=1";
    sqlite3* database = nullptr;
    int status = sqlite3_open_v2(uri.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::string problem;
    if (status == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The argument 1 stops the check at the first problem, as one is enough to refuse the
        // file.
        status = sqlite3_prepare_v2(database, "PRAGMA quick_check(1)", -1, &statement, nullptr);
        if (status == SQLITE_OK) {
            status = sqlite3_step(statement);
            // A row is the check's answer, not a failure of SQLite, so the status goes back to OK
            // and the text alone decides. A step that gives no row keeps its status and is
            // reported below.
            if (status == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (!text || std::strcmp(text, "ok") != 0)
                    problem = text ? text : "the quick check answered nothing";
                status = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
    }
    // The message belongs to the connection, so it is copied before the close. A failed open can
    // still leave a handle, which is why the close runs on every path.
    if (status != SQLITE_OK && problem.empty())
        problem = database ? sqlite3_errmsg(database) : sqlite3_errstr(status);
    sqlite3_close(database);
    if (problem.empty())
        return true;
    // The check's own line may run on; the first line says enough.
    problem = problem.substr(0, problem.find('\n'));
    *error = "the library database is damaged: " + path + ": " + problem;
    return false;
}

// _Exit does not flush the C streams, so both are flushed by hand; otherwise report text still
// buffered for standard output could be lost. The status passed in is ignored.
[[noreturn]] void exitOnDamage(int)
{
    static const char message[] = "library-processors: the library database is damaged: a read met a corrupt page\n";
    std::fwrite(message, 1, sizeof message - 1, stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

bool LibraryFiles::checkBeforeOpening(std::string* error)
{
    pf::URL url = MTDB::libraryPath();
    // No path and no file both pass, which leaves it to the library to answer that there is
    // nothing to open.
    if (url.isNull() || !exists(url.path().utf8()))
        return true;
    return checkDatabase(url.path().utf8(), error);
}

bool LibraryFiles::checkDatabase(const std::string& database, std::string* error)
{
    const auto slash = database.rfind('/');
    // The three cases are a bare name, a file in the root and the rest: "a.db" gives ".", "/a.db"
    // gives "/" and "/x/a.db" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : database.substr(0, slash);
    const std::string wal = database + "-wal";
    const std::string shm = database + "-shm";
    // The store writes the file and its "-wal" and "-shm" files, and makes them in the folder when missing.
    if (!writable(database, error) || !writable(folder, error))
        return false;
    // A missing companion is no obstacle, since the folder was just found writable and the file
    // can be made there.
    for (const auto& companion : { wal, shm }) {
        if (exists(companion) && !writable(companion, error))
            return false;
    }
    return passesQuickCheck(database, exists(wal), error);
}

void LibraryFiles::reportDamageOnExit()
{
    MTManagedObjectContext::setProcessExitHook(exitOnDamage);
}
