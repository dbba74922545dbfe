#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pf {

// A folder with an information dictionary ("Info.plist" at its top) and resources (in "Resources/" or at the top).
// String tables are property-list dictionaries "<table>.strings". A key is looked up first in
// "Resources/<language>.lproj/" for the preferred language, then in "Resources/Base.lproj/", then in "Resources/".
class Bundle : public Object {
public:
    static constexpr const char* IdentifierKey = "BundleIdentifier";
    static constexpr const char* NameKey = "BundleName";
    static constexpr const char* VersionKey = "BundleVersion";
    static constexpr const char* ShortVersionKey = "BundleShortVersionString";
    static constexpr const char* ExecutableKey = "BundleExecutable";

    // The process's bundle: the folder of the executable unless the host or a test set one. Without an Info.plist
    // its information names the executable (BundleName and BundleExecutable) and nothing else.
    static std::shared_ptr<Bundle> mainBundle();
    static void setMainBundle(std::shared_ptr<Bundle>); // null goes back to the default

    // Null when the folder does not exist. The information dictionary is read from "<path>/Info.plist" when present.
    static std::shared_ptr<Bundle> bundleWithPath(const String& path);
    // A bundle with a given information dictionary (Info.plist is not read).
    static std::shared_ptr<Bundle> create(const String& path, const Dictionary& infoDictionary);

    String className() const override { return "Bundle"; }

    const String& bundlePath() const { return m_path; }
    const Dictionary& infoDictionary() const { return m_info; }
    Value objectForInfoDictionaryKey(const String& key) const;
    String bundleIdentifier() const; // null when the dictionary names none
    String bundleName() const;

    String resourcePath() const; // "<path>/Resources"
    // The path of an existing resource "<name>.<extension>" (extension may be empty); null when there is none.
    String pathForResource(const String& name, const String& extension) const;

    // The table's entry for the key; without one, the value when it is not empty, else the key. A null or empty
    // table means "Localizable".
    String localizedString(const String& key, const String& value, const String& table) const;
    // Tests and the host pick the language whose .lproj folder is read first ("en" by default).
    void setPreferredLanguage(const String& language);

private:
    Bundle(const String& path, const Dictionary& info);
    const Dictionary* table(const String& name) const;

    String m_path;
    Dictionary m_info;
    mutable std::mutex m_lock;
    String m_language;
    mutable std::unordered_map<String, std::shared_ptr<Dictionary>> m_tables;
};

} // namespace pf
