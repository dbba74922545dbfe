/*
 * Holds the state of an activity that can be saved and rebuilt later. The accessors here take the
 * activity's own mutex for each read or write, while a separate process-wide mutex guards the
 * optional setter override. Writes through setValueForKey() go to that override if one is
 * installed, otherwise to the user information. savedRepresentation() puts part of the state into
 * a dictionary, and restore() checks such a dictionary before it builds an activity from it.
 */
#include "platform/foundation/UserActivity.h"

namespace pf {

namespace {

    std::mutex& setterMutex()
    {
        // Allocated once and not freed, so a thread still running while the process exits can lock
        // it.
        static std::mutex* mutex = new std::mutex;
        return *mutex;
    }

    UserActivity::ValueSetter& setterOverride()
    {
        static UserActivity::ValueSetter* setter = new UserActivity::ValueSetter;
        return *setter;
    }

} // namespace

std::shared_ptr<UserActivity> UserActivity::create(const String& activityType, const Dictionary& options)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<UserActivity>(new UserActivity(activityType, options));
}

String UserActivity::title() const
{
    std::lock_guard lock(m_mutex);
    return m_title;
}

void UserActivity::setTitle(const String& title)
{
    std::lock_guard lock(m_mutex);
    m_title = title;
}

String UserActivity::subtitle() const
{
    std::lock_guard lock(m_mutex);
    return m_subtitle;
}

void UserActivity::setSubtitle(const String& subtitle)
{
    std::lock_guard lock(m_mutex);
    m_subtitle = subtitle;
}

int64_t UserActivity::suggestedActionType() const
{
    std::lock_guard lock(m_mutex);
    return m_suggestedActionType;
}

void UserActivity::setSuggestedActionType(int64_t type)
{
    std::lock_guard lock(m_mutex);
    m_suggestedActionType = type;
}

String UserActivity::contentUserAction() const
{
    std::lock_guard lock(m_mutex);
    return m_contentUserAction;
}

void UserActivity::setContentUserAction(const String& action)
{
    std::lock_guard lock(m_mutex);
    m_contentUserAction = action;
}

Dictionary UserActivity::userInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_userInfo;
}

void UserActivity::setUserInfo(const Dictionary& userInfo)
{
    std::lock_guard lock(m_mutex);
    m_userInfo = userInfo;
}

void UserActivity::addUserInfoEntries(const Dictionary& entries)
{
    // The merge happens under one lock; userInfo() followed by setUserInfo() could drop an entry
    // another thread added in between.
    std::lock_guard lock(m_mutex);
    m_userInfo.addEntries(entries);
}

bool UserActivity::needsSave() const
{
    std::lock_guard lock(m_mutex);
    return m_needsSave;
}

void UserActivity::setNeedsSave(bool needsSave)
{
    // The other setters here leave this flag alone, so callers raise and clear it themselves.
    std::lock_guard lock(m_mutex);
    m_needsSave = needsSave;
}

void UserActivity::setValueForKey(const Value& value, const String& key)
{
    // The override is copied out and its lock released before the call, so it may itself install
    // another override. m_mutex is not held either: it is not recursive, and the override may call
    // this activity's locking methods.
    ValueSetter setter;
    {
        std::lock_guard lock(setterMutex());
        setter = setterOverride();
    }
    if (setter) {
        setter(*this, value, key);
        return;
    }
    std::lock_guard lock(m_mutex);
    if (value.isNone())
        m_userInfo.remove(key);
    else
        m_userInfo.set(key, value);
}

void UserActivity::setValueSetterOverride(ValueSetter setter)
{
    std::lock_guard lock(setterMutex());
    setterOverride() = std::move(setter);
}

Dictionary UserActivity::savedRepresentation() const
{
    // One lock covers all the fields, so the result shows a single moment.
    std::lock_guard lock(m_mutex);
    Dictionary saved { { "activityType", m_activityType } };
    if (!m_title.isNull())
        saved.set("title", m_title);
    if (!m_subtitle.isNull())
        saved.set("subtitle", m_subtitle);
    saved.set("userInfo", m_userInfo);
    return saved;
}

std::shared_ptr<UserActivity> UserActivity::restore(const Value& saved, ErrorRef* error)
{
    auto refuse = [error](const char* why) -> std::shared_ptr<UserActivity> {
        setError(error, Error::make(errorDomain, InvalidRepresentation, { { "reason", why } }));
        return nullptr;
    };
    if (!saved.isDictionary())
        return refuse("the saved activity is not a dictionary");
    const auto& fields = saved.dictionaryValue();
    const Value& type = fields["activityType"];
    if (!type.isString() || type.stringValue().isEmpty())
        return refuse("the activity type is not a non-empty string");
    // An absent title passes, but the null marker is neither none nor a string and is refused.
    for (const char* key : { "title", "subtitle" }) {
        if (!fields[key].isNone() && !fields[key].isString())
            return refuse("a title is not a string");
    }
    if (!fields["userInfo"].isNone() && !fields["userInfo"].isDictionary())
        return refuse("the user information is not a dictionary");
    auto activity = create(type.stringValue());
    // No lock is needed, as no other thread can hold the new activity yet.
    activity->m_title = fields["title"].stringValue();
    activity->m_subtitle = fields["subtitle"].stringValue();
    activity->m_userInfo = fields["userInfo"].dictionaryValue();
    return activity;
}

} // namespace pf
