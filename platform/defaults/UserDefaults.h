#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>

namespace pf {

// Preferences: a suite of keyed values persisted as a binary property list "<folder>/<suite name>.plist", over a
// layer of registered defaults that is never persisted. A value set here is written out at once; synchronize() also
// reads back what other processes wrote. One object per suite file per process, so every user sees the same values.
//
// A real change (a set to a different value, a removal of a present key, new registered defaults that change what a
// key reads as, or a synchronize() that reads different values) posts didChangeNotification through the default
// notification centre, with the suite as sender, on the changing thread, after the lock is released.
class UserDefaults : public Object {
public:
    static constexpr const char* didChangeNotification = "UserDefaultsDidChangeNotification";

    // The process's own preferences: the suite named after the main bundle's identifier (else its name), in
    // StandardFolders::preferences().
    static std::shared_ptr<UserDefaults> standard();
    // A named suite stored in the given folder (created when first written).
    static std::shared_ptr<UserDefaults> suite(const String& name, const String& folder);
    // Tests: forget every suite object (the files stay).
    static void resetAll();

    String className() const override { return "UserDefaults"; }

    const String& suiteName() const { return m_name; }
    const String& path() const { return m_path; }

    void registerDefaults(const Dictionary&);

    // The value of the key: the persisted one, else the registered one, else none (Value()).
    Value objectForKey(const String& key) const;
    // Strings; a number reads as its text; anything else null.
    String stringForKey(const String& key) const;
    // A bool or a number (non-zero), or a string "YES"/"true"/"1"-like (String::boolValue); else false.
    bool boolForKey(const String& key) const;
    // A number (doubles clamped) or a string's integer value; else 0.
    int64_t integerForKey(const String& key) const;
    double doubleForKey(const String& key) const;
    std::optional<Date> dateForKey(const String& key) const;
    Data dataForKey(const String& key) const; // null Data when absent or not data
    std::optional<Dictionary> dictionaryForKey(const String& key) const;
    std::optional<Array> arrayForKey(const String& key) const;

    // Setting none (Value()) removes the key. Values a property list cannot hold are refused (false).
    bool setObject(const Value&, const String& key);
    void setString(const String&, const String& key);
    void setBool(bool, const String& key);
    void setInteger(int64_t, const String& key);
    void setDouble(double, const String& key);
    void removeObject(const String& key);

    // Every key this suite answers, registered ones included, persisted values winning.
    Dictionary dictionaryRepresentation() const;
    // Only the persisted values.
    Dictionary persistentDomain() const;

    // Writes pending changes and reads back what the file now holds; false when the file cannot be written.
    bool synchronize();

    UserDefaults(const String& name, const String& path);

private:
    bool store(const String& key, const Value&);
    bool writeLocked();
    void loadLocked();
    void postChange();

    const String m_name;
    const String m_path;
    mutable std::mutex m_lock;
    Dictionary m_values;
    Dictionary m_registered;
    bool m_dirty { false }; // the last write failed
};

} // namespace pf
