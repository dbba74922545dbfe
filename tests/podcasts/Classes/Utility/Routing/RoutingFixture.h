#pragma once

#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/assistant/SecurityConnection.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/nowplaying/AuxiliaryAudioSession.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/foundation/JSONReader.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs routing functions against the scripted now-playing service on a virtual clock. Blocking calls run on a
// global queue while the main thread drains the main queue, as the host's run loop would.
class RoutingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host registers the assistant's result classes before it loads the bundle.
        pf::registerAssistantClasses();
        pf::Clock::setVirtual();
        pf::NowPlayingService::shared().reset();
        pf::SecurityConnection::reset();
    }

    void TearDown() override
    {
        // Let late answers land (they must do so harmlessly) before the next test.
        pf::testing::runMainUntil([] { return false; }, 30);
        pf::testing::runMainUntilIdle();
        pf::NowPlayingService::shared().reset();
        pf::SecurityConnection::reset();
        pf::Clock::setReal();
    }

    static pf::Value json(const std::string& text)
    {
        pf::ErrorRef error;
        pf::Value value = pf::JSONReader::read(text, &error);
        EXPECT_FALSE(error) << (error ? error->localizedDescription().utf8() : "") << " in " << text;
        return value;
    }

    static void load(const std::string& scenario)
    {
        pf::ErrorRef error;
        ASSERT_TRUE(pf::NowPlayingService::shared().load(json(scenario), &error))
            << (error ? error->localizedDescription().utf8() : "");
    }

    // Runs work off the main thread and waits for it on the virtual clock; answers the virtual seconds it took.
    static double runOffMain(std::function<void()> work)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        double start = pf::Clock::monotonic();
        pf::dispatch::Queue::global()->async([work = std::move(work), done] {
            work();
            done->store(true);
        });
        EXPECT_TRUE(pf::testing::runMainUntil([done] { return done->load(); }, 120));
        return pf::Clock::monotonic() - start;
    }

    // The record as compact strings: "call", "sendCommand:to@origin", "setActiveSystemEndpoint(E)".
    static std::vector<std::string> calls()
    {
        std::vector<std::string> summary;
        for (auto& entry : pf::NowPlayingService::shared().record()) {
            auto& fields = entry.dictionaryValue();
            std::string text = fields["call"].stringValue().utf8();
            if (text == "sendCommand")
                text += ":" + fields["to"].stringValue().utf8() + "@" + fields["origin"].stringValue().utf8();
            if (text == "setActiveSystemEndpoint" || text == "removeActiveSystemEndpoint")
                text += "(" + fields["endpoint"].description().utf8() + ")";
            summary.push_back(text);
        }
        return summary;
    }

    // The first recorded call of that name, or an empty dictionary.
    static pf::Dictionary firstCall(const std::string& name)
    {
        for (auto& entry : pf::NowPlayingService::shared().record()) {
            if (entry.dictionaryValue()["call"].stringValue() == pf::String(name))
                return entry.dictionaryValue();
        }
        return {};
    }
};
