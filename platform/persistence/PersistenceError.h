#pragma once

#include <cstdint>

namespace pf {

// The domain of every error of the persistence layer.
inline constexpr const char* PersistenceErrorDomain = "PersistenceErrorDomain";
// User-info key of the SQLite result code behind an error.
inline constexpr const char* SQLiteErrorCodeKey = "SQLiteErrorCode";
// User-info key of the objects a save conflict or validation error is about (an array of object ids).
inline constexpr const char* AffectedObjectsErrorKey = "AffectedObjects";

enum PersistenceErrorCode : int64_t {
    FileReadCorruptFileError = 259, // the store file is not a database, is damaged, or is not a store
    FileReadNoSuchFileError = 260, // no store file (metadata read)
    PersistentStoreIncompatibleModelError = 4101, // the store was made with a model of another version hash
    PersistentStoreOpenError = 4102, // the file cannot be opened or created
    PersistentStoreInvalidTypeError = 4103, // unknown store type
    PersistentStoreOptionError = 4104, // an option that cannot be honoured (for example a malformed pragma)
    PersistentStoreOperationError = 4105, // SQLite refused a statement
    PersistentStoreSaveConflictError = 4106, // another save changed an object first (error merge policy)
    PersistentStoreNotFoundError = 4107, // the coordinator has no store to save into or to read from
    ValidationMissingMandatoryPropertyError = 4201, // a non-optional attribute is none at save
    ValidationInvalidValueError = 4202, // a value the store cannot hold (e.g. a transformable of a set)
    ObjectNotFoundError = 4301, // existingObjectWithID: no such row
    InvalidFetchRequestError = 4401, // unknown entity or property in a fetch request
};

} // namespace pf
