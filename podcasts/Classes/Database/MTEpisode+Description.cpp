/*
 * Keeps an episode's description in step with the values derived from it, renders its HTML on
 * demand and builds the date and duration texts shown for an episode. Setting a description stores
 * the plain form at once but only clears the rendering, which lazyDescriptionWithHTML makes when
 * it is next asked for. That rendering is written through a library context that looks the episode
 * up by uuid, not through the object the call was made on. Duration texts go through a cache
 * shared by the whole process.
 */
#include "framework/Utilities/AttributedString+GVAdditions.h"
#include "framework/Utilities/String+GVAdditions.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTEpisode.h"

void MTEpisode::setItemDescription(const pf::String& description)
{
    // Two nulls count as equal, while a change between null and an empty string is stored.
    // Returning early for an unchanged description also saves the existing rendering from being
    // cleared below.
    pf::String stored = itemDescription();
    if (description.isNull() && stored.isNull())
        return;
    if (!description.isNull() && !stored.isNull() && description == stored)
        return;
    notifiedStore(kEpisodeDescription, pf::Value(description));
    bool hasHTML = String_GVAdditions::hasHTML(description);
    notifiedStore(kEpisodeDescriptionHasHTML, pf::Value(hasHTML));
    // Null here means the description has no HTML and is already its own plain form.
    pf::String plain = hasHTML ? String_GVAdditions::stringByStrippingHTML(description) : pf::String();
    notifiedStore(kEpisodeDescriptionWithoutHTML, pf::Value(plain));
    // The rendering is made again on the next request.
    notifiedStore(kEpisodeDescriptionWithHTML, pf::Value());
}

void MTEpisode::setMelvikSubtitle(const pf::String& subtitle)
{
    pf::String stored = melvikSubtitle();
    if (subtitle.isNull() && stored.isNull())
        return;
    // Stripped before the comparison because the stored subtitle is the stripped text. Comparing
    // the raw HTML would make the same subtitle look changed each time it is set.
    pf::String text
        = String_GVAdditions::hasHTML(subtitle) ? String_GVAdditions::stringByStrippingHTML(subtitle) : subtitle;
    if (!text.isNull() && !stored.isNull() && text == stored)
        return;
    notifiedStore(kEpisodeMelvikSubtitle, pf::Value(text));
}

std::optional<pf::AttributedString> MTEpisode::lazyDescriptionWithHTML(bool wait)
{
    // A stored form that does not read back is made again.
    if (auto rendering = pf::AttributedString::fromPropertyList(valueForKey(kEpisodeDescriptionWithHTML)))
        return rendering;
    if (!itemDescriptionHasHTML())
        return std::nullopt;
    // When the HTML cannot be rendered nothing is stored, so a later request tries again.
    auto html = AttributedString_GVAdditions::safeAttributedStringWithHTML(itemDescription(), std::nullopt);
    if (!html)
        return std::nullopt;
    auto rendering
        = AttributedString_GVAdditions::attributedStringByTrimmingWhitespaceNewlinesAndObjectReplacementCharacters(
            *html);
    // Without wait, the write is queued on the background context and the rendering is returned
    // before it is saved. With wait, the write has been attempted by the time this returns.
    _setValueForKey(rendering.propertyList(), kEpisodeDescriptionWithHTML, !wait);
    return rendering;
}

void MTEpisode::_setValueForKey(const pf::Value& value, const pf::String& key, bool asynchronously) const
{
    // Read before the block is made, so the block holds a plain uuid and not this object, which
    // belongs to its own context. The block then finds the target context's instance.
    pf::String episodeUuid = uuid();
    auto library = MTLibrary::sharedInstance();
    if (!library)
        return;
    auto context = asynchronously ? library->privateQueueContext() : library->mainOrPrivateContext();
    if (!context)
        return;
    // Captures by copy because the asynchronous block can run after this call has returned.
    auto store = [context, episodeUuid, value, key] {
        // Gone from the target context: the value has nowhere to go.
        if (auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*context, episodeUuid)) {
            episode->setValueForKey(value, key);
            ManagedObjectContext_MTAdditions::saveInCurrentBlock(*context);
        }
    };
    if (asynchronously)
        context->performBlock(store);
    else
        context->performBlockAndWait(store);
}

void MTEpisode::parseAndPersistHTMLDescriptionIfNeededForEpisodeUuid(const pf::String& episodeUuid)
{
    auto library = MTLibrary::sharedInstance();
    auto context = library ? library->mainOrPrivateContext() : nullptr;
    if (!context)
        return;
    // Capturing by reference works only because this call waits. The write inside may wait on the
    // same context again, so the nested performBlockAndWait has to be re-entrant.
    context->performBlockAndWait([&] {
        auto episode = ManagedObjectContext_MTEpisode::episodeForUuid(*context, episodeUuid);
        if (episode && episode->itemDescriptionHasHTML() && episode->valueForKey(kEpisodeDescriptionWithHTML).isNone())
            episode->lazyDescriptionWithHTML(true);
    });
}

pf::Cache& MTEpisode::formattedStringCache()
{
    // Created once, also under concurrent first use, and kept for the life of the process.
    static pf::Cache* cache = new pf::Cache(1000);
    return *cache;
}

pf::String MTEpisode::friendlyPubDateStringForEpisode(const MTEpisode& episode)
{
    return friendlyPubDateStringForEpisode(episode, false);
}

pf::String MTEpisode::friendlyPubDateStringForEpisode(const MTEpisode& episode, bool abbreviated)
{
    pf::Value value = episode.valueForKey(kEpisodePubDate);
    if (!value.isDate())
        return pf::String();
    pf::Date date = value.dateValue();
    // The reference date itself stands for a date never set.
    if (date.timeIntervalSinceReferenceDate() == 0)
        return pf::String();
    return abbreviated ? MTEpisodeTexts::abbreviatedFriendlyDisplayString(date)
                       : MTEpisodeTexts::friendlyDisplayString(date);
}

// Joins the date and the duration with a bullet and leaves out a part that is missing. With
// neither, the result is an empty string, not null.
pf::String MTEpisode::dateLabelDescriptionForEpisode(const MTEpisode& episode, const pf::Value&)
{
    double duration = episode.valueForKey(kEpisodeDuration).doubleValue();
    std::vector<pf::String> parts;
    if (pf::String date = friendlyPubDateStringForEpisode(episode); !date.isNull())
        parts.push_back(date);
    if (duration > 0) {
        // Keyed by the duration alone, so episodes of equal length share one text.
        pf::Value key(duration);
        pf::String text;
        if (auto cached = formattedStringCache().objectForKey(key); cached && cached->isString()) {
            text = cached->stringValue();
        } else {
            text = MTEpisodeTexts::prettyShortStringWithDuration(duration, false, false);
            formattedStringCache().setObject(pf::Value(text), key);
        }
        parts.push_back(text);
    }
    pf::String label("");
    for (size_t i = 0; i < parts.size(); ++i)
        label = i ? label + " \u2022 " + parts[i] : parts[i];
    return label;
}
