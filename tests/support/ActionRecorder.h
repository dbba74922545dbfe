#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/ClassRegistry.h"

#include <mutex>
#include <string>
#include <vector>

// A target for controls' actions in tests: a registered class that answers the selectors "tapped:", "changed:",
// "upInside:", "down:", "cancelled:", "plain" and "withEvent:event:", and writes "<name> <selector>" to a shared
// journal for each action it receives, so that the order across several targets shows.
class ActionRecorder : public pf::Object {
public:
    static std::vector<std::string>& journal()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    static std::shared_ptr<ActionRecorder> create(std::string name)
    {
        static std::once_flag registered;
        std::call_once(registered, [] {
            pf::ClassRegistry::shared().registerClass<ActionRecorder>(
                "ActionRecorder", "", [](pf::ClassBuilder<ActionRecorder>& builder) {
                    for (const char* selector :
                        { "tapped:", "changed:", "upInside:", "down:", "cancelled:", "plain", "withEvent:event:" }) {
                        builder.method(selector, "v@:@",
                            [selector = std::string(selector)](ActionRecorder& target, const pf::Arguments& arguments) {
                                target.m_senders.push_back(arguments.empty() ? nullptr : arguments[0].objectValue());
                                target.m_argumentCounts.push_back(arguments.size());
                                journal().push_back(target.m_name + " " + selector);
                                return pf::Value();
                            });
                    }
                });
        });
        auto recorder = std::make_shared<ActionRecorder>();
        recorder->m_name = std::move(name);
        return recorder;
    }

    const std::vector<pf::ObjectRef>& senders() const { return m_senders; }
    const std::vector<size_t>& argumentCounts() const { return m_argumentCounts; }

private:
    std::string m_name;
    std::vector<pf::ObjectRef> m_senders;
    std::vector<size_t> m_argumentCounts;
};
