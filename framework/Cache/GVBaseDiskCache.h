#pragma once

#include "framework/Cache/GVCache.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <optional>
#include <vector>

// One file per key in one folder; the folder listing is the content. A key's file name is the key percent-escaped.
class GVBaseDiskCache : public pf::Object, public GVCache {
public:
    // In the application's caches folder, in a folder named after the class.
    static std::shared_ptr<GVBaseDiskCache> create();
    static std::shared_ptr<GVBaseDiskCache> create(const pf::String& basePath);
    ~GVBaseDiskCache() override = default;

    const pf::String& basePath() const { return m_basePath; }
    void setBasePath(const pf::String& basePath) { m_basePath = basePath; }

    // Creates the folder (with its parents) when nothing is at the path; failures are ignored.
    virtual void initialize();

    // The key's file, or null for an empty key and for a key whose file name would be "." or ".." or longer than
    // the file system allows (such a name would address another item or fail every write). Every other operation
    // reaches files only through it.
    virtual pf::String pathForKey(const pf::String& key);

    void clearCache() override;
    // The prefix is escaped as keys are, so it is compared with what the names really hold. An empty prefix is a
    // contract violation (throws) and removes nothing.
    void removeItemsWithPrefx(const pf::String& prefix) override;
    void removeItemForKey(const pf::String& key) override;
    bool hasItemForKey(const pf::String& key) override;
    // Also YES when the folder cannot be read.
    bool isEmpty() override;

    pf::String className() const override { return "GVBaseDiskCache"; }

protected:
    explicit GVBaseDiskCache(const pf::String& basePath);
    // "<caches>/<class name>", for the argument-free creators of this class and of subclasses.
    static pf::String defaultBasePath(const pf::String& className);
    // The escaped file name of a key, null when it may not be used as one.
    pf::String fileNameForKey(const pf::String& key) const;
    // Entry names (not paths); null when the folder cannot be read.
    std::optional<std::vector<pf::String>> _allFiles() const;

private:
    pf::String m_basePath;
};
