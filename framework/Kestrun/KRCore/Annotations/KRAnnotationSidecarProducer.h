#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <functional>
#include <memory>

class KRAnnotationProvider;

// Mirrors the store's user annotations (types 1 and 2) into a sidecar file in the shared media folder, a binary
// property list {"Bookmark-Container-12202011": {"Generation": n, ...}} whose other keys another application may
// keep. The generation (the newest modification of a user annotation, whole seconds since 1970) travels in the file
// and is remembered in the standard user defaults under "<file name>-Generation". The file is rewritten whenever what
// it would hold differs from what it holds, so an unchanged store does not rewrite it, while an annotation merged
// with an older date, a removal or any changed value does.
//
// Works on platform release 5.0 or later only. Everything runs on the calling thread, contexts included (made and let
// go within the call); one object serves one rewrite. Destroying an object that wrote a default synchronises them.
class KRAnnotationSidecarProducer : public pf::Object {
public:
    // A name that is empty or more than one path component leaves filePath null.
    static std::shared_ptr<KRAnnotationSidecarProducer> initWithName(const pf::String& name);
    explicit KRAnnotationSidecarProducer(const pf::String& name);
    ~KRAnnotationSidecarProducer() override;

    // "Books" in the shared media folder ("/var/mobile/Media/Books" on the device).
    static pf::String defaultSidecarDirectory();
    static pf::String defaultBookmarkContainerKey() { return "Bookmark-Container-12202011"; }
    static pf::String defaultBookmarkGenerationKey() { return "Generation"; }
    static pf::String defaultWrapperRevisionKey() { return "Wrapper-Revision"; }
    static pf::String legacyBookmarkKey() { return "Bookmarks"; }

    const pf::String& filePath() const { return m_filePath; }
    // The generation of the current write or read; none before.
    const pf::Value& generation() const { return m_generation; }
    bool userDefaultsChanged() const { return m_userDefaultsChanged; }

    pf::String generationCacheKey() const;
    pf::Value cachedGeneration() const;
    // Stores generation(), or removes the key when it is none, 0 or less.
    void cacheGeneration();

    // The greatest annotation version of the store (numeric comparison); null when none has a version.
    pf::String maxAnnotationVersionInMOC(pf::ManagedObjectContext&) const;
    // The modern dictionaries of the user annotations (tombstones younger than the cull age included).
    pf::Array newBookmarkDictionarysArray(pf::ManagedObjectContext&, bool modern) const;
    // Sets the container into the file's dictionary (a new one when the file does not read as one) and writes the
    // file atomically as a binary property list. Write errors are not reported.
    void appendData(const pf::Dictionary& container) const;

    // Rewrites the file from the store unless the file already holds what the store would write. The completion is
    // called at the end, on the calling thread, in every case.
    void rewriteWithAnnotationProvider(
        const std::shared_ptr<KRAnnotationProvider>&, const std::function<void()>& completionBlock);

    pf::String className() const override { return "KRAnnotationSidecarProducer"; }

protected:
    void setGeneration(const pf::Value& generation) { m_generation = generation; }
    void markUserDefaultsChanged() { m_userDefaultsChanged = true; }
    // The file's contents when it reads as a dictionary.
    std::optional<pf::Dictionary> fileDictionary() const;

private:
    // Whether the file's container equals the one given, as a property list holds it.
    bool fileHoldsContainer(const pf::Dictionary& container) const;

    pf::String m_filePath;
    pf::Value m_generation;
    bool m_userDefaultsChanged { false };
};

// Whole seconds since 1970 of a date; 0 for none or a date before 1970.
uint64_t KRAnnotationSidecarWholeSeconds(const std::optional<pf::Date>&);
