// A bundle of test-only classes for the host: commands that answer through the now-playing service, echo their
// request, stay silent or raise, and a vocabulary sync handler over three fixed revisions.
#include "platform/assistant/AssistantClassRegistration.h"
#include "platform/assistant/AssistantCommandFailed.h"
#include "platform/assistant/AssistantCommandSucceeded.h"
#include "platform/assistant/AssistantDecreasePlaybackSpeed.h"
#include "platform/assistant/AssistantErrorCodes.h"
#include "platform/assistant/AssistantIncreasePlaybackSpeed.h"
#include "platform/assistant/AssistantPlayPodcastCollection.h"
#include "platform/assistant/AssistantPodcastCollection.h"
#include "platform/assistant/AssistantPodcastStation.h"
#include "platform/assistant/AssistantSetPlaybackSpeed.h"
#include "platform/assistant/AssistantSyncHandler.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Exception.h"
#include "platform/nowplaying/NowPlayingCommand.h"
#include "platform/nowplaying/NowPlayingService.h"
#include "platform/runtime/ClassRegistry.h"

#include <mutex>

// Sends the rate to the now-playing application; answers only once the main queue has run a block for it, which
// it does only when the host runs the main queue while the command runs elsewhere.
class HostTestSetSpeed : public pf::AssistantSetPlaybackSpeed {
public:
    // Answers on one of two routes: at once with a failure when called on the main thread,
    // otherwise later, from the handler that receives the statuses of the sent command.
    void performWithCompletion(Completion completion) override
    {
        // A sync onto the main queue from the main thread would wait for itself, so this case
        // answers with a reason that the host test can show.
        if (pf::dispatch::Queue::isMainThread()) {
            completion(
                pf::AssistantCommandFailed::commandFailedWithReason("performed on the main thread")->dictionary());
            return;
        }
        // The block is empty because only its being run matters: sync returns once the main queue
        // has got to it.
        pf::dispatch::Queue::main()->sync([] {});
        pf::Dictionary options { { "playbackRate", static_cast<float>(scalingFactor()) } };
        // The handler holds its own copy of the completion, so it does not depend on this call
        // still being on the stack when the statuses arrive.
        pf::NowPlayingService::shared().sendCommandToNowPlayingApplication(pf::NowPlayingCommandChangePlaybackRate,
            options, nullptr, pf::dispatch::Queue::global(), [completion](const pf::Array& statuses) {
                // The first status other than 0 decides the answer, and the return keeps the
                // completion from being called a second time. Statuses [5] give the failure
                // dictionary; an empty list or one of zeros falls through to success.
                for (auto& status : statuses) {
                    if (status.uint32Value() != 0) {
                        completion(pf::AssistantCommandFailed::commandFailedWithErrorCode(
                            pf::AssistantUnsupportedPlaybackSpeedRequestedErrorCode)
                                       ->dictionary());
                        return;
                    }
                }
                completion(pf::AssistantCommandSucceeded::commandSucceeded()->dictionary());
            });
    }
};

class HostTestEcho : public pf::AssistantPlayPodcastCollection {
public:
    // The answer carries the request as the host filled it in, so a test can compare the parsed
    // properties, and the helper only as a flag for whether one was passed.
    void performWithCompletion(Completion completion, const pf::AssistantServiceHelperRef& helper) override
    {
        completion(pf::Dictionary {
            { "class", "HostTestEcho" }, { "request", dictionary() }, { "helper", static_cast<bool>(helper) } });
    }
};

class HostTestSilent : public pf::AssistantIncreasePlaybackSpeed {
public:
    // The completion is dropped without being called, which leaves the host waiting until its own
    // timeout ends the run.
    void performWithCompletion(Completion) override { }
};

class HostTestRaises : public pf::AssistantDecreasePlaybackSpeed {
public:
    void performWithCompletion(Completion) override
    {
        // Raised before any answer is given; the host test expects both the exception's name and
        // this text in the error line.
        pf::Exception::raise(pf::InternalInconsistencyException, "boom");
    }
};

// Revisions 0: show U1 added, 1: station S1 deleted, 2: show U2 added; validity "DB-R0".
class HostTestSyncHandler : public pf::Object, public pf::AssistantSyncHandler {
public:
    pf::String validity() override { return "DB-R0"; }

    void beginSyncWithAnchor(const pf::String&, const pf::String& validity, int64_t, const pf::String& key,
        const pf::AssistantSyncBeginInfoRef& beginInfo) override
    {
        // A reset is asked for only under this key and only when the caller's validity differs
        // from "DB-R0". "OLD" differs, and so does the validity of a sync started without one. The
        // parameter hides the method of the same name, hence this->.
        if (key == pf::String("com.vornel.media.podcasts") && validity != this->validity())
            beginInfo->resetWithValidity(this->validity());
    }

    // Describes the single change that follows the anchor and hands back the anchor to ask with
    // next. Anchor "1" gives the deletion of S1 with post-anchor "2". Past the last revision
    // changeInfo is left untouched, which is how the walk ends.
    void getChangeAfterAnchor(const pf::String& anchor, const pf::AssistantSyncChangeInfoRef& changeInfo) override
    {
        // A null anchor means the beginning and is treated like "0".
        int64_t revision = anchor.isNull() ? 0 : anchor.longLongValue();
        if (revision < 0 || revision > 2)
            return;
        std::shared_ptr<pf::AssistantDomainObject> object;
        // The deleted station carries an identifier but no title; the sync test compares the whole
        // object, so an added property would show up there.
        if (revision == 1) {
            object = std::make_shared<pf::AssistantPodcastStation>();
            object->setIdentifier(pf::URL::fromString("x-sampcollection-podcaststation://device/S1"));
        } else {
            object = std::make_shared<pf::AssistantPodcastCollection>();
            object->setIdentifier(pf::URL::fromString(
                revision ? "x-sampcollection-podcast://device/U2" : "x-sampcollection-podcast://device/U1"));
            object->setTitle(revision ? "Later" : "News");
        }
        // The post-anchor is one above the revision just described, so asking again with it moves
        // forward: "0", "1", "2", then "3", which has no change.
        changeInfo->setPostAnchor(pf::String::number(revision + 1));
        changeInfo->setIsDelete(revision == 1);
        changeInfo->setObject(object);
    }

    void syncDidEnd() override { }
};

// Each of these blocks yields a pfRegisterClass_ function for its class, and nothing is registered
// until voxletBundleLoad calls it. A new test class needs both the block and the call.
PF_REGISTER_CLASS(HostTestSetSpeed, "AssistantSetPlaybackSpeed")
{
}
PF_REGISTER_CLASS(HostTestEcho, "AssistantPlayPodcastCollection")
{
}
PF_REGISTER_CLASS(HostTestSilent, "AssistantIncreasePlaybackSpeed")
{
}
PF_REGISTER_CLASS(HostTestRaises, "AssistantDecreasePlaybackSpeed")
{
}
PF_REGISTER_CLASS(HostTestSyncHandler, "")
{
    // The protocol is declared to the registry by name as well as through C++ inheritance; the
    // sync test names no handler class on its command line.
    builder.conformsTo(pf::AssistantSyncHandler::protocolName);
}

// C linkage keeps the name unmangled and default visibility keeps it exported, so it can be found
// by its plain name once the bundle is opened.
extern "C" __attribute__((visibility("default"))) void voxletBundleLoad()
{
    static std::once_flag once;
    // Repeated or concurrent calls register the classes a single time, and a concurrent caller
    // returns only after the registration is done.
    std::call_once(once, [] {
        // The platform's classes go in first because the command classes below name some of them
        // as their bases.
        pf::registerAssistantClasses();
        auto& registry = pf::ClassRegistry::shared();
        pfRegisterClass_HostTestSetSpeed(registry);
        pfRegisterClass_HostTestEcho(registry);
        pfRegisterClass_HostTestSilent(registry);
        pfRegisterClass_HostTestRaises(registry);
        pfRegisterClass_HostTestSyncHandler(registry);
    });
}
