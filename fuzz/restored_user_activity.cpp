// Any bytes, read as a property list (or JSON when they start with '{'), are the saved form of a user activity. The
// restore must refuse what is not a well-formed activity with an error, and what it restores must answer the
// now-playing getters with values of their own kinds only; a play queue restored from it takes only a string title.
#include "framework/AV/NowPlaying/Models/GVPlayerManifest.h"
#include "framework/AV/NowPlaying/Models/UserActivity+GVAVPlayer.h"
#include "platform/foundation/JSONReader.h"
#include "platform/foundation/UserActivity.h"
#include "platform/plist/PropertyList.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

class RestoredManifest : public GVPlayerManifest {
public:
    uint64_t count() const override { return 0; }
    std::shared_ptr<GVPlayerItem> objectAtIndex(uint64_t) const override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        // The main bundle has no identifier here, so the type is ".playback.queue"; inputs may name it.
        GVPlayerManifest::registerManifestForRestoration(
            { "RestoredManifest", "queue", [](const auto&) { return std::make_shared<RestoredManifest>(); } });
        return true;
    }();
    (void)registered;

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pf::Value saved = !bytes.empty() && bytes.front() == '{' ? pf::JSONReader::read(bytes)
                                                             : pf::PropertyList::valueFromData(pf::Data(data, size));
    pf::ErrorRef error;
    auto activity = pf::UserActivity::restore(saved, &error);
    if (!activity) {
        if (!error)
            std::abort(); // a refusal always says why
        return 0;
    }
    if (activity->activityType().isEmpty())
        std::abort();
    for (const auto& text : { UserActivity_GVAVPlayer::itemTitle(*activity),
             UserActivity_GVAVPlayer::itemIdentifier(*activity), UserActivity_GVAVPlayer::containerTitle(*activity),
             UserActivity_GVAVPlayer::containerIdentifier(*activity) }) {
        (void)text.utf8();
    }
    if (!std::isfinite(UserActivity_GVAVPlayer::currentTime(*activity)))
        std::abort();

    if (auto manifest = GVPlayerManifest::restoreActivity(activity)) {
        pf::Dictionary info = activity->userInfo();
        const pf::Value& title = info[GVPlayerManifestTitleKey];
        if (title.isString() ? manifest->title() != title.stringValue() : !manifest->title().isNull())
            std::abort();
    }
    // Writing facts back must keep working on whatever came in.
    UserActivity_GVAVPlayer::setCurrentTime(*activity, 12.5);
    if (UserActivity_GVAVPlayer::currentTime(*activity) != 12.5)
        std::abort();
    return 0;
}
