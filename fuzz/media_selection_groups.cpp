// Feeds arbitrary bytes to the JSON reader and what it reads to the audio/video stand-in as a scenario: every asset
// it lists must read its selection groups, name each option in two locales, and let an item select each option and
// none, ending on an option of the group (or none where the group allows it).
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaService.h"
#include "platform/foundation/JSONReader.h"
#include "platform/text/Locale.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = pf::JSONReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value.isNone() || !pf::MediaService::shared().load(value))
        return 0;
    for (const auto& asset : value.dictionaryValue()["assets"].arrayValue()) {
        const auto& url = asset.dictionaryValue()["url"];
        if (!url.isString())
            continue;
        auto item = pf::MediaPlayerItem::create(pf::MediaAsset::create(pf::URL::fromString(url.stringValue())));
        for (const char* characteristic : { pf::MediaCharacteristicAudible, pf::MediaCharacteristicLegible }) {
            auto group = item->asset()->mediaSelectionGroupForMediaCharacteristic(characteristic);
            if (!group)
                continue;
            auto offered = [&](const std::shared_ptr<pf::MediaSelectionOption>& option) {
                return option
                    ? std::find(group->options().begin(), group->options().end(), option) != group->options().end()
                    : group->allowsEmptySelection();
            };
            for (const auto& option : group->options()) {
                option->displayNameWithLocale(pf::Locale("fr_FR"));
                option->displayNameWithLocale(pf::Locale("en_US"));
                item->selectMediaOption(option, *group);
                if (item->selectedMediaOptionInMediaSelectionGroup(*group) != option)
                    std::abort();
            }
            item->selectMediaOption(nullptr, *group);
            auto selected = item->selectedMediaOptionInMediaSelectionGroup(*group);
            if (selected && !offered(selected))
                std::abort();
            if (!selected && !group->allowsEmptySelection() && group->defaultOption())
                std::abort();
        }
    }
    pf::MediaService::shared().reset();
    return 0;
}
