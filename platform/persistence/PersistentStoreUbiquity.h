#pragma once

namespace pf {

// Posted by a coordinator, with itself as the object, when changes that arrived through the cloud container have
// been imported into one of its stores. This platform's stores import nothing by themselves; the name is what owners
// observe and what tests post.
inline constexpr const char* PersistentStoreDidImportUbiquitousContentChangesNotification
    = "PersistentStoreDidImportUbiquitousContentChangesNotification";

} // namespace pf
