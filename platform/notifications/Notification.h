#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

namespace pf {

// What a notification centre hands its observers: a name, the object that posted it (kept alive for as long as the
// notification is), and user information.
class Notification {
public:
    explicit Notification(String name, ObjectRef object = nullptr, Dictionary userInfo = {})
        : m_name(std::move(name))
        , m_object(std::move(object))
        , m_userInfo(std::move(userInfo))
    {
    }

    const String& name() const { return m_name; }
    const ObjectRef& object() const { return m_object; }
    const Dictionary& userInfo() const { return m_userInfo; }

private:
    String m_name;
    ObjectRef m_object;
    Dictionary m_userInfo;
};

} // namespace pf
