/*
 * Keeps now-playing facts in a user activity's user information and reads them back. The typed
 * setters go through the activity's own setValueForKey, which the installed override routes to the
 * function here that merges the entry and marks the activity for saving. The getters read the user
 * information directly and fall back to a null string or 0 when the stored kind is wrong.
 */
#include "framework/AV/NowPlaying/Models/UserActivity+GVAVPlayer.h"

#include <cmath>
#include <mutex>

namespace UserActivity_GVAVPlayer {

namespace {

    pf::String stringEntry(const pf::UserActivity& activity, const char* key)
    {
        // Kept in a local so that the reference taken from it next stays valid until the value has
        // been read.
        pf::Dictionary info = activity.userInfo();
        const pf::Value& value = info[key];
        return value.isString() ? value.stringValue() : pf::String();
    }

} // namespace

void installValueSetter()
{
    static std::once_flag once;
    // Callers that arrive during the first call wait here until the override is in place.
    std::call_once(once, [] { pf::UserActivity::setValueSetterOverride(setValueForKey); });
}

void setValueForKey(pf::UserActivity& activity, const pf::Value& value, const pf::String& key)
{
    if (value.isNone())
        return;
    activity.addUserInfoEntries(pf::Dictionary { { key, value } });
    activity.setNeedsSave(true);
}

void setItemTitle(pf::UserActivity& activity, const pf::String& title)
{
    installValueSetter();
    activity.setValueForKey(title, "itemTitle");
}

void setItemIdentifier(pf::UserActivity& activity, const pf::String& identifier)
{
    installValueSetter();
    activity.setValueForKey(identifier, "itemIdentifier");
}

void setContainerTitle(pf::UserActivity& activity, const pf::String& title)
{
    installValueSetter();
    activity.setValueForKey(title, "containerTitle");
}

void setContainerIdentifier(pf::UserActivity& activity, const pf::String& identifier)
{
    installValueSetter();
    activity.setValueForKey(identifier, "containerIdentifier");
}

void setCurrentTime(pf::UserActivity& activity, double seconds)
{
    installValueSetter();
    activity.setValueForKey(seconds, "currentTime");
}

pf::String itemTitle(const pf::UserActivity& activity)
{
    return stringEntry(activity, "itemTitle");
}

pf::String itemIdentifier(const pf::UserActivity& activity)
{
    return stringEntry(activity, "itemIdentifier");
}

pf::String containerTitle(const pf::UserActivity& activity)
{
    return stringEntry(activity, "containerTitle");
}

pf::String containerIdentifier(const pf::UserActivity& activity)
{
    return stringEntry(activity, "containerIdentifier");
}

double currentTime(const pf::UserActivity& activity)
{
    pf::Dictionary info = activity.userInfo();
    const pf::Value& value = info["currentTime"];
    // Booleans are turned away by name, so a stored true reads as 0 and not as 1.
    if (!value.isNumber() || value.isBool())
        return 0;
    double seconds = value.doubleValue();
    // NaN and the infinities can pass the number test above, so they are caught here.
    return std::isfinite(seconds) ? seconds : 0;
}

} // namespace UserActivity_GVAVPlayer
