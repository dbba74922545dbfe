#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <functional>
#include <memory>

// The base of the library's one-instance services: one instance per class, in a process-wide registry keyed by the
// class name. A derived class C declares
//     static std::shared_ptr<C> sharedInstance() { return MTSingleton::sharedInstanceOf<C>("C"); }
// keeps its constructor reachable only by the registry, and does its set-up in init(), which runs once, under the
// registry's (re-entrant) lock, right after construction. Its className() must answer the registry key.
class MTSingleton : public pf::Object {
public:
    // The shared instance of the receiver's class (copying a one-instance service answers the instance itself).
    std::shared_ptr<MTSingleton> copy();

    template <typename T> static std::shared_ptr<T> sharedInstanceOf(const pf::String& className)
    {
        return std::static_pointer_cast<T>(
            sharedInstance(className, [] { return std::shared_ptr<MTSingleton>(new T); }));
    }

protected:
    MTSingleton() = default;
    MTSingleton(const MTSingleton&) = delete;
    MTSingleton& operator=(const MTSingleton&) = delete;

    virtual void init() { }

private:
    static std::shared_ptr<MTSingleton> sharedInstance(
        const pf::String& className, const std::function<std::shared_ptr<MTSingleton>()>& make);
};
