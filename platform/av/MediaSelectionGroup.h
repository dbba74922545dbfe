#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>
#include <vector>

namespace pf {

class Locale;

inline constexpr const char* MediaCharacteristicAudible = "audible";
inline constexpr const char* MediaCharacteristicLegible = "legible";
inline constexpr const char* MediaTypeSubtitle = "sbtl";

// One choice of a selection group: a subtitle or an audio rendition, as the scenario describes it:
//   { "displayName": string, "displayNames": { language code: string }, "locale": identifier,
//     "mediaType": "sbtl" | "soun" | ..., "extendedLanguageTag": string }
class MediaSelectionOption : public Object {
public:
    explicit MediaSelectionOption(const Dictionary& script);
    String className() const override { return "MediaSelectionOption"; }

    const String& mediaType() const { return m_mediaType; }
    const String& extendedLanguageTag() const { return m_extendedLanguageTag; }
    // The identifier of the option's locale; null when it has none.
    const String& localeIdentifier() const { return m_localeIdentifier; }
    const String& displayName() const { return m_displayName; }
    // The name in the locale's language when the scenario gives one, else displayName.
    String displayNameWithLocale(const Locale&) const;

    // Options are equal when the scenario describes them alike, so an option taken from another copy of a group
    // still matches.
    bool isEqual(const MediaSelectionOption& other) const { return m_script == other.m_script; }

private:
    Dictionary m_script;
    String m_mediaType;
    String m_extendedLanguageTag;
    String m_localeIdentifier;
    String m_displayName;
};

// The options an item offers for one characteristic (audible or legible), as the scenario describes it:
//   { "allowsEmptySelection": bool (default true for legible, false otherwise),
//     "defaultOption": index (absent: none when empty selection is allowed, else the first), "options": [ ... ] }
class MediaSelectionGroup : public Object {
public:
    MediaSelectionGroup(const String& characteristic, const Dictionary& script);
    String className() const override { return "MediaSelectionGroup"; }

    const String& characteristic() const { return m_characteristic; }
    const std::vector<std::shared_ptr<MediaSelectionOption>>& options() const { return m_options; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    // What an item selects before anyone chooses; null for none.
    const std::shared_ptr<MediaSelectionOption>& defaultOption() const { return m_defaultOption; }
    // The group's own option equal to the given one, or null.
    std::shared_ptr<MediaSelectionOption> optionEqualTo(const MediaSelectionOption&) const;

private:
    String m_characteristic;
    std::vector<std::shared_ptr<MediaSelectionOption>> m_options;
    bool m_allowsEmptySelection { false };
    std::shared_ptr<MediaSelectionOption> m_defaultOption;
};

} // namespace pf
