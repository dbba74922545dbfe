/*
 * Reads a folder's information dictionary, finds resource files in it and translates keys through
 * its string tables. The dictionary is fixed when a bundle is made, while string tables are loaded
 * on first use and cached per table name under the bundle's own lock. The process's main bundle is
 * a separate shared slot with its own mutex, filled on first request or replaced by
 * setMainBundle().
 */
#include "platform/fs/Bundle.h"

#include "platform/foundation/ProcessInfo.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"

#include <unistd.h>

namespace pf {

namespace {

    std::mutex& mainLock()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::shared_ptr<Bundle>& chosenMain()
    {
        static std::shared_ptr<Bundle> bundle;
        return bundle;
    }

    String executableFolder()
    {
        char buffer[4096];
        ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0)
            return FileManager::defaultManager().currentDirectoryPath();
        // readlink() adds no terminating zero, so the returned length has to bound the text.
        return String::fromUTF8Lossy(std::string_view(buffer, static_cast<size_t>(length))).deletingLastPathComponent();
    }

    Dictionary readInfo(const String& path)
    {
        String infoPath = path.appendingPathComponent("Info.plist");
        if (!FileManager::defaultManager().fileExists(infoPath))
            return {};
        return PropertyList::valueFromFile(infoPath).dictionaryValue();
    }

} // namespace

Bundle::Bundle(const String& path, const Dictionary& info)
    : m_path(path)
    , m_info(info)
    , m_language("en")
{
}

std::shared_ptr<Bundle> Bundle::create(const String& path, const Dictionary& infoDictionary)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Bundle>(new Bundle(path, infoDictionary));
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const String& path)
{
    if (!FileManager::defaultManager().isDirectory(path))
        return nullptr;
    return create(path, readInfo(path));
}

std::shared_ptr<Bundle> Bundle::mainBundle()
{
    // Held until the bundle is built, so threads that ask at the same time all get one instance.
    // After setMainBundle(nullptr) the slot is empty and the next call builds the default again.
    std::lock_guard guard(mainLock());
    if (!chosenMain()) {
        String folder = executableFolder();
        Dictionary info = readInfo(folder);
        String name = ProcessInfo::processInfo().processName();
        // The process name only fills gaps: a name or executable given by Info.plist is kept.
        if (!info.contains(NameKey))
            info.set(NameKey, Value(name));
        if (!info.contains(ExecutableKey))
            info.set(ExecutableKey, Value(name));
        chosenMain() = create(folder, info);
    }
    return chosenMain();
}

void Bundle::setMainBundle(std::shared_ptr<Bundle> bundle)
{
    std::lock_guard guard(mainLock());
    chosenMain() = std::move(bundle);
}

Value Bundle::objectForInfoDictionaryKey(const String& key) const
{
    return m_info[key];
}

String Bundle::bundleIdentifier() const
{
    return m_info[IdentifierKey].stringValue();
}

String Bundle::bundleName() const
{
    return m_info[NameKey].stringValue();
}

String Bundle::resourcePath() const
{
    return m_path.appendingPathComponent("Resources");
}

String Bundle::pathForResource(const String& name, const String& extension) const
{
    // The test for ".." is a plain substring match, so a harmless name such as "a..b" is refused
    // too.
    if (name.isEmpty() || name.contains("..") || name.hasPrefix("/"))
        return String();
    String file = extension.isEmpty() ? name : name.appendingPathExtension(extension);
    // "Resources" wins over the top of the bundle: "icon" with "png" tries
    // "<path>/Resources/icon.png", then "<path>/icon.png". A folder of that name is passed over.
    for (const String& folder : { resourcePath(), m_path }) {
        String candidate = folder.appendingPathComponent(file);
        bool isDirectory = false;
        if (FileManager::defaultManager().fileExists(candidate, isDirectory) && !isDirectory)
            return candidate;
    }
    return String();
}

void Bundle::setPreferredLanguage(const String& language)
{
    std::lock_guard guard(m_lock);
    m_language = language;
    // Cached tables were merged for the previous language, so they must be dropped together with
    // the change, under the same lock.
    m_tables.clear();
}

// Merges the files of one table and caches the result. The pointer belongs to the cache, and
// setPreferredLanguage() frees it, so callers must finish with it before they release m_lock.
const Dictionary* Bundle::table(const String& name) const
{
    // Called with m_lock held.
    auto found = m_tables.find(name);
    if (found != m_tables.end())
        return found->second.get();
    auto table = std::make_shared<Dictionary>();
    String file = name + ".strings";
    String resources = resourcePath();
    // Listed from most to least specific, then merged backwards so that later entries replace
    // earlier ones. For "en" the merge order is Resources, Base.lproj, en.lproj, and the English
    // text wins.
    std::vector<String> folders;
    if (!m_language.isEmpty())
        folders.push_back(resources.appendingPathComponent(m_language + ".lproj"));
    folders.push_back(resources.appendingPathComponent("Base.lproj"));
    folders.push_back(resources);
    // A key missing from the language's table is looked up in the less specific ones.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        String candidate = folder->appendingPathComponent(file);
        if (!FileManager::defaultManager().fileExists(candidate))
            continue;
        Value contents = PropertyList::valueFromFile(candidate);
        if (contents.isDictionary())
            table->addEntries(contents.dictionaryValue());
    }
    // A table with no files is cached as an empty one, so files added later stay unseen until the
    // language is set again.
    m_tables.emplace(name, table);
    return table.get();
}

String Bundle::localizedString(const String& key, const String& value, const String& tableName) const
{
    String name = tableName.isEmpty() ? String("Localizable") : tableName;
    // The table names a file under Resources; refuse anything that would step outside it.
    if (!name.contains("/") && !name.contains("..") && !key.isNull()) {
        std::lock_guard guard(m_lock);
        // The string is copied out while the lock is held; an entry that is not a string counts as
        // missing.
        if (const Value* entry = table(name)->get(key); entry && entry->isString())
            return entry->stringValue();
    }
    if (!value.isEmpty())
        return value;
    // A null key becomes an empty string, so this fallback does not hand the null on.
    return key.isNull() ? String("") : key;
}

} // namespace pf
