#pragma once

#include <string>

// The library database of the current container root, as the processors need it: one they may write, and one whose
// pages are sound. The processors write episode flags back into the store, and the library ends the process with
// status 0 on the first corrupt page it meets, so both are checked before the library opens anything.
class LibraryFiles {
public:
    // True when there is no database yet (the library then answers that nothing can be opened) or when it can be
    // written and its quick check passes. False with a one-line reason otherwise; nothing is created or written in
    // or beside the database either way.
    static bool checkBeforeOpening(std::string* error);
    // The same for a database file at `path` with its "-wal" and "-shm" files beside it; the file must exist.
    static bool checkDatabase(const std::string& path, std::string* error);

    // From now on the library's exit on a corrupt page is reported on standard error and ends the process with
    // status 1, not silently with 0.
    static void reportDamageOnExit();
};
