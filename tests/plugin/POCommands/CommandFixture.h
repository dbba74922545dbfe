#pragma once

#include "platform/assistant/AssistantServiceCommand.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "tests/plugin/CommandResult.h"
#include "tests/podcasts/Classes/Utility/Routing/RoutingFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A handler made by class name, as the host makes it.
template <typename T> std::shared_ptr<T> makeCommand(const char* className)
{
    auto command = std::dynamic_pointer_cast<T>(pf::ClassRegistry::shared().createInstance(className));
    EXPECT_TRUE(command) << className;
    return command;
}

// The token the assistant hands over for a route UID.
inline pf::String routeToken(const std::string& uid)
{
    return pf::SecurityConnection::transform(pf::Data::fromBytes(uid), pf::SecurityConnection::Encode)
        .base64EncodedString();
}

// Handlers made by class name, as the host makes them, and performed off the main thread while the main queue runs.
// The podcast app's container is empty, so the library database cannot be opened.
class CommandFixture : public RoutingFixture {
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        PORegisterCommandClasses();
        // As the bundle's load hook has it: the plug-in only reads the library.
        MTDB::setOpensDatabaseReadOnly(true);
    }
    void TearDown() override
    {
        MTDB::setOpensDatabaseReadOnly(false);
        RoutingFixture::TearDown();
    }

    // Performs the command and answers its one result; a second answer fails the test.
    static CommandResult perform(const std::shared_ptr<pf::AssistantServiceCommand>& command)
    {
        struct Answers {
            std::mutex mutex;
            std::vector<pf::Dictionary> dictionaries;
        };
        auto answers = std::make_shared<Answers>();
        pf::dispatch::Queue::global()->async([command, answers] {
            command->performWithCompletion(
                [answers](pf::Dictionary result) {
                    std::lock_guard lock(answers->mutex);
                    answers->dictionaries.push_back(std::move(result));
                },
                std::make_shared<pf::AssistantServiceHelper>());
        });
        EXPECT_TRUE(pf::testing::runMainUntil(
            [answers] {
                std::lock_guard lock(answers->mutex);
                return !answers->dictionaries.empty();
            },
            120));
        pf::testing::runMainUntil([] { return false; }, 30);
        std::lock_guard lock(answers->mutex);
        EXPECT_EQ(answers->dictionaries.size(), 1u);
        return answers->dictionaries.empty() ? CommandResult {} : CommandResult::of(answers->dictionaries.front());
    }

    testsupport::TemporaryContainer m_container;
};
