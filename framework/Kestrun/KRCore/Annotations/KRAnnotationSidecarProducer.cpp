/*
 * Writes the store's user annotations into the sidecar file and keeps its generation in the user
 * defaults. rewriteWithAnnotationProvider does the whole job in one managed object context: it
 * derives the generation from the newest modification date, picks the layout from the greatest
 * annotation version, builds the container and compares it with what the file holds. Only when
 * they differ does it write the file and then cache the generation. The helpers for the file and
 * the defaults also serve the consumer that derives from this class.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationSidecarProducer.h"

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationProvider.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"

#include <cmath>

namespace {

// "A.plist" passes, while "", "..", "A/B" and a name with a NUL in it fail. A NUL would end the
// path early in file calls that take C strings.
bool isSingleComponent(const pf::String& name)
{
    if (name.isEmpty() || name == pf::String(".") || name == pf::String(".."))
        return false;
    for (char16_t unit : name.characters()) {
        if (unit == u'/' || unit == u'\0')
            return false;
    }
    return true;
}

// Shared by the date query and the bookmark query of a rewrite, so the generation and the list
// describe the same annotations. The version query looks at all annotations instead.
pf::PredicateRef userAnnotationsPredicate()
{
    return pf::Predicate::withFormat(
        "%K IN %@", pf::Value("annotationType"), pf::Value(pf::Array(KRAnnotation::userAnnotationTypeValues())));
}

} // namespace

uint64_t KRAnnotationSidecarWholeSeconds(const std::optional<pf::Date>& date)
{
    if (!date)
        return 0;
    double seconds = date->timeIntervalSinceReferenceDate() + pf::Date::UnixToReferenceInterval;
    // NaN compares false with everything, so it needs the finite test; converting it or a negative
    // value to an unsigned integer would be undefined.
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    // The bound is 2^64 - 2048, the largest double below 2^64. A value of 2^64 or more cannot be
    // converted, so the result is capped.
    if (seconds >= 18446744073709549568.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(std::floor(seconds));
}

std::shared_ptr<KRAnnotationSidecarProducer> KRAnnotationSidecarProducer::initWithName(const pf::String& name)
{
    return std::make_shared<KRAnnotationSidecarProducer>(name);
}

KRAnnotationSidecarProducer::KRAnnotationSidecarProducer(const pf::String& name)
{
    // The file lies in a folder other applications share: a name must not reach outside it.
    if (isSingleComponent(name))
        m_filePath = defaultSidecarDirectory().appendingPathComponent(name);
}

KRAnnotationSidecarProducer::~KRAnnotationSidecarProducer()
{
    // Synchronising waits until the object goes, so several changed defaults cost one pass and an
    // object that changed none costs nothing.
    if (m_userDefaultsChanged)
        pf::UserDefaults::standard()->synchronize();
}

pf::String KRAnnotationSidecarProducer::defaultSidecarDirectory()
{
    return pf::CloudContainer::shared().sharedMediaRoot().appendingPathComponent("Books");
}

pf::String KRAnnotationSidecarProducer::generationCacheKey() const
{
    // The consumer inherits this key, so for one file name both classes use the same default.
    return m_filePath.lastPathComponent() + "-Generation";
}

pf::Value KRAnnotationSidecarProducer::cachedGeneration() const
{
    return pf::UserDefaults::standard()->objectForKey(generationCacheKey());
}

void KRAnnotationSidecarProducer::cacheGeneration()
{
    m_userDefaultsChanged = true;
    auto defaults = pf::UserDefaults::standard();
    if (m_generation.isNumber() && m_generation.int64Value() > 0)
        defaults->setObject(m_generation, generationCacheKey());
    else
        defaults->removeObject(generationCacheKey());
}

pf::String KRAnnotationSidecarProducer::maxAnnotationVersionInMOC(pf::ManagedObjectContext& context) const
{
    auto maxima = KRAnnotation::maxAnnotationVersionForAssetsWithPredicate(pf::Predicate::truePredicate(), &context);
    pf::String greatest;
    // A failed query reads as no version, which makes the rewrite choose the legacy layout.
    if (!maxima)
        return greatest;
    for (const auto& [assetID, row] : *maxima) {
        const pf::String& version = row.dictionaryValue()[kKRAnnotationAnnotationVersionKey].stringValue();
        if (version.isNull())
            continue;
        // Numeric comparison ranks "10" above "9"; plain text order would keep "9".
        if (greatest.isNull() || version.compare(greatest, pf::Numeric) == pf::OrderedDescending)
            greatest = version;
    }
    return greatest;
}

pf::Array KRAnnotationSidecarProducer::newBookmarkDictionarysArray(pf::ManagedObjectContext& context, bool) const
{
    // The modern form in both cases: every reader of the file takes it.
    return KRAnnotation::modernDictionaryRepresentationForAnnotationsMatchingPredicate(
        userAnnotationsPredicate(), &context);
}

std::optional<pf::Dictionary> KRAnnotationSidecarProducer::fileDictionary() const
{
    pf::Value contents = pf::PropertyList::valueFromFile(m_filePath);
    if (!contents.isDictionary())
        return std::nullopt;
    return contents.dictionaryValue();
}

bool KRAnnotationSidecarProducer::fileHoldsContainer(const pf::Dictionary& container) const
{
    auto contents = fileDictionary();
    if (!contents)
        return false;
    // Compared as the file would hold it, so that kinds the property list does not keep apart do not count.
    pf::Value written
        = pf::PropertyList::valueFromData(pf::PropertyList::dataFromValue(container, pf::PropertyList::Format::Binary));
    // Only the container is compared, so a change to other top-level keys causes no rewrite. A
    // container that could not be encoded never counts as held.
    return !written.isNone() && (*contents)[defaultBookmarkContainerKey()] == written;
}

void KRAnnotationSidecarProducer::appendData(const pf::Dictionary& container) const
{
    // The file is written whole, so its other keys survive only because they are read here first.
    pf::Dictionary contents = fileDictionary().value_or(pf::Dictionary());
    contents.set(defaultBookmarkContainerKey(), container);
    pf::PropertyList::writeValueToFile(contents, m_filePath, pf::PropertyList::Format::Binary);
}

void KRAnnotationSidecarProducer::rewriteWithAnnotationProvider(
    const std::shared_ptr<KRAnnotationProvider>& provider, const std::function<void()>& completionBlock)
{
    if (!isRel0500OrLater()) {
        if (completionBlock)
            completionBlock();
        return;
    }
    // Stays none when nothing is written, so generation() tells afterwards whether a rewrite took
    // place.
    m_generation = pf::Value();
    if (provider && !m_filePath.isEmpty()) {
        auto context = provider->newManagedObjectContext();
        context->performBlockAndWait([&] {
            auto maxima
                = KRAnnotation::maxModificationDateForAssetsWithPredicate(userAnnotationsPredicate(), &*context);
            uint64_t current = 0;
            if (maxima) {
                for (const auto& [assetID, date] : *maxima) {
                    // The query gives one date per asset and the greatest wins: 100.7 and 250.2
                    // give 250. Without any date the generation stays 0.
                    if (date.isDate())
                        current = std::max(current, KRAnnotationSidecarWholeSeconds(date.dateValue()));
                }
            }
            pf::String version = maxAnnotationVersionInMOC(*context);
            // "3" and "10" are modern; "2" and a store without versions are not.
            bool modern = !version.isNull() && version.compare("2", pf::Numeric) == pf::OrderedDescending;
            pf::Array bookmarks = newBookmarkDictionarysArray(*context, modern);
            pf::Dictionary container { { defaultBookmarkGenerationKey(),
                pf::Value(static_cast<unsigned long long>(current)) } };
            // The version is both the revision and the key of the list, as the consumer's read()
            // expects: version "3" gives a "Wrapper-Revision" of "3" and the entries under "3".
            if (modern) {
                container.set(defaultWrapperRevisionKey(), version);
                container.set(version, std::move(bookmarks));
            } else {
                container.set(legacyBookmarkKey(), std::move(bookmarks));
            }
            // The generation alone cannot tell: an annotation merged from another device may be older than the
            // newest one, and a removal can leave the newest date as it was.
            if (!fileHoldsContainer(container)) {
                // Set before cacheGeneration, which stores this member.
                m_generation = container[defaultBookmarkGenerationKey()];
                appendData(container);
                cacheGeneration();
            }
            context->reset();
        });
    }
    if (completionBlock)
        completionBlock();
}
