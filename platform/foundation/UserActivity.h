#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf {

// Option of create(): the activity may be handed on while the application is in the background.
inline constexpr const char* UserActivityEligibleInBackgroundOption = "UserActivityEligibleInBackground";
inline constexpr const char* UserActivityContentUserActionPlay = "play";

// Something the user is doing that another device can continue, or this one restore later: a type, titles and user
// information. Any thread may use an activity; its fields are locked.
class UserActivity : public Object {
public:
    static constexpr const char* errorDomain = "UserActivityErrorDomain";
    enum ErrorCode : int64_t { InvalidRepresentation = 1 };

    static std::shared_ptr<UserActivity> create(const String& activityType, const Dictionary& options = {});
    String className() const override { return "UserActivity"; }

    const String& activityType() const { return m_activityType; }
    const Dictionary& options() const { return m_options; }
    String title() const;
    void setTitle(const String&);
    String subtitle() const;
    void setSubtitle(const String&);
    int64_t suggestedActionType() const;
    void setSuggestedActionType(int64_t);
    String contentUserAction() const;
    void setContentUserAction(const String&);

    Dictionary userInfo() const;
    void setUserInfo(const Dictionary&);
    // Merges the entries into the user information (an entry replaces one of the same key).
    void addUserInfoEntries(const Dictionary&);
    bool needsSave() const;
    void setNeedsSave(bool);

    // The key-value setter. Without a process-wide override it stores the value under the key of the user
    // information (none removes the key); an installed override replaces that for every activity.
    void setValueForKey(const Value&, const String& key);
    using ValueSetter = std::function<void(UserActivity&, const Value&, const String& key)>;
    // Null goes back to the plain setter.
    static void setValueSetterOverride(ValueSetter);

    // The saved form: { "activityType", "title", "subtitle", "userInfo" } (titles only when set).
    Dictionary savedRepresentation() const;
    // An activity from a saved form that came from outside. The type must be a non-empty string, titles strings and
    // the user information a dictionary; anything else answers null with an error.
    static std::shared_ptr<UserActivity> restore(const Value& saved, ErrorRef* error = nullptr);

private:
    UserActivity(String activityType, Dictionary options)
        : m_activityType(std::move(activityType))
        , m_options(std::move(options))
    {
    }

    const String m_activityType;
    const Dictionary m_options;
    mutable std::mutex m_mutex;
    String m_title;
    String m_subtitle;
    int64_t m_suggestedActionType { 0 };
    String m_contentUserAction;
    Dictionary m_userInfo;
    bool m_needsSave { false };
};

} // namespace pf
