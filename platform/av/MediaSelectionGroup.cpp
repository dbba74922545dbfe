/*
 * Turns scenario dictionaries into selection options and groups, settling each group's default
 * once at construction; later lookups match options by their whole script rather than by object
 * identity.
 */
#include "platform/av/MediaSelectionGroup.h"

#include "platform/text/Locale.h"

namespace pf {

MediaSelectionOption::MediaSelectionOption(const Dictionary& script)
    : m_script(script)
    , m_mediaType(script["mediaType"].stringValue())
    , m_extendedLanguageTag(script["extendedLanguageTag"].stringValue())
    , m_localeIdentifier(script["locale"].stringValue())
    , m_displayName(script["displayName"].stringValue())
{
}

String MediaSelectionOption::displayNameWithLocale(const Locale& locale) const
{
    const Value& localized = m_script["displayNames"].dictionaryValue()[locale.languageCode()];
    return localized.isString() ? localized.stringValue() : m_displayName;
}

MediaSelectionGroup::MediaSelectionGroup(const String& characteristic, const Dictionary& script)
    : m_characteristic(characteristic)
{
    for (const auto& option : script["options"].arrayValue()) {
        // Entries that are not dictionaries are skipped, so the default index below counts the
        // kept options: with [null, A, B], index 1 is B.
        if (option.isDictionary())
            m_options.push_back(std::make_shared<MediaSelectionOption>(option.dictionaryValue()));
    }
    const Value& allows = script["allowsEmptySelection"];
    m_allowsEmptySelection = allows.isBool() ? allows.boolValue() : characteristic == MediaCharacteristicLegible;
    const Value& index = script["defaultOption"];
    // A numeric index settles the default even when out of range: 2 with two options leaves none,
    // and the first option does not step in.
    if (index.isNumber()) {
        int64_t at = index.int64Value();
        if (at >= 0 && at < int64_t(m_options.size()))
            m_defaultOption = m_options[size_t(at)];
    } else if (!m_allowsEmptySelection && !m_options.empty())
        m_defaultOption = m_options.front();
}

std::shared_ptr<MediaSelectionOption> MediaSelectionGroup::optionEqualTo(const MediaSelectionOption& option) const
{
    for (const auto& own : m_options) {
        if (own->isEqual(option))
            return own;
    }
    return nullptr;
}

} // namespace pf
