/*
 * Checks how a chain of attachment resolvers turns a description into an image. A first pass asks
 * the resolvers that can handle the description; while a pass brings new content, another follows
 * for those that support option 1, with the content so far in the context's previousResolution.
 * That is how a frame made by a later resolver gets back to the cache in front of it. Scripted
 * resolvers stand in for real ones and count their calls, and resolve() turns the asynchronous
 * completion into a result a test can wait for.
 */
#include "framework/Kestrun/KRCore/GVAVPlayerAttachmentResolver.h"
#include "framework/Kestrun/KRCore/GVAttachmentResolver.h"
#include "framework/Kestrun/KRCore/GVDataSourceAttachmentResolver.h"
#include "framework/Kestrun/KRCore/GVImageCacheAttachmentResolver.h"
#include "framework/Kestrun/KRCore/GVMutableAttachmentInfo.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/ImageContext.h"
#include "tests/support/TemporaryFolder.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

GVAttachmentContent solidImage(double grey)
{
    pf::ImageContext::begin({ 4, 4 }, true, 1);
    pf::ImageContext::current()->setFillColor(pf::Color::grey(grey));
    pf::ImageContext::current()->fillRect({ 0, 0, 4, 4 });
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// A resolver that records what it was asked and answers a fixed image, or the content the chain already holds.
struct ScriptedResolver : GVAttachmentResolving {
    enum class Answer { Nothing, Image, ImageUnlessPrevious, Previous };
    bool laterPasses { false };
    bool canResolve { true };
    Answer answer { Answer::Nothing };
    GVAttachmentContent image = solidImage(0.5);
    std::mutex lock;
    int resolutions { 0 };
    std::vector<bool> sawPrevious;

    bool supportsAttachmentResolvingOption(int32_t option) override { return option == 1 && laterPasses; }
    bool canResolveAttachmentInfo(const GVAttachmentInfo&) override { return canResolve; }
    void resolveAttachmentInfo(const std::shared_ptr<GVAttachmentInfo>&, const GVAttachmentResolvingContextRef& context,
        Completion completion) override
    {
        {
            // The braces release the mutex before the completion is called, since a completion may
            // start the next pass or wake the waiting test. Passes run on worker threads, which is
            // why the counters need the mutex.
            std::lock_guard guard(lock);
            ++resolutions;
            sawPrevious.push_back(context->previousResolution != nullptr);
        }
        switch (answer) {
        case Answer::Nothing:
            return completion(nullptr);
        case Answer::Image:
            return completion(image);
        case Answer::ImageUnlessPrevious:
            return completion(context->previousResolution ? nullptr : image);
        case Answer::Previous:
            // Hands back the very content it was given, so it never brings anything new.
            return completion(context->previousResolution);
        }
    }
};

// The default key is shared by the tests and by separate chains in one test, so equal descriptions
// meet in the same cache entry.
std::shared_ptr<GVMutableAttachmentInfo> thumbnailInfo(const char* key = "GVAV~U~12.50")
{
    auto info = std::make_shared<GVMutableAttachmentInfo>();
    info->setKey(key);
    info->setUTI(kGVUTITypeImage);
    info->setGVAVAttachmentType(1);
    info->setGVAVStartTime(12.5);
    return info;
}

struct Outcome {
    GVAttachmentContent content;
    std::thread::id thread;
};

// Resolves and waits (a bounded, real wait: the chain runs on a global queue).
std::optional<Outcome> resolve(GVAttachmentResolving& chain, const std::shared_ptr<GVAttachmentInfo>& info,
    const GVAttachmentResolvingContextRef& context = nullptr)
{
    // The completion shares ownership of the promise, so an answer that comes after the wait has
    // given up still has somewhere to go. It must come once only: a second set_value would throw.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    chain.resolveAttachmentInfo(info, context, [promise](const GVAttachmentContent& content) {
        promise->set_value({ content, std::this_thread::get_id() });
    });
    // A timeout gives nullopt, which is distinct from an Outcome with null content, the answer of
    // a chain that found nothing.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

class AttachmentChain : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!cache)
            return;
        cache->backgroundQueue()->sync([] {});
        cache->backgroundQueue()->sync([] {});
        // The chain's pass on the global queue lets go of its resolvers just after it has answered: wait for that
        // (bounded), so that the cache goes here and not on a worker while the process exits.
        for (int i = 0; i < 500 && cache.use_count() > 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(cache.use_count(), 1) << "a pass still holds the cache";
    }
    // The cache is made on the first call and shared by the resolvers from later ones, so two
    // chains in a test see the same images.
    std::shared_ptr<GVImageCacheAttachmentResolver> cacheResolver()
    {
        if (!cache)
            cache = GVImageCache::create("thumbnails", pf::String(folder.path()), 10'000'000);
        auto resolver = std::make_shared<GVImageCacheAttachmentResolver>();
        resolver->setImageCache(cache);
        return resolver;
    }
    // Stands for the player resolver: it takes part only in the first pass and never after earlier content.
    static std::shared_ptr<ScriptedResolver> frameMaker(GVAttachmentContent frame)
    {
        auto maker = std::make_shared<ScriptedResolver>();
        maker->answer = ScriptedResolver::Answer::ImageUnlessPrevious;
        maker->image = std::move(frame);
        return maker;
    }

    // Declared before the cache, so it is destroyed after the fixture's hold on the cache has gone
    // and the directory outlasts it.
    testsupport::TemporaryFolder folder;
    std::shared_ptr<GVImageCache> cache;
};

TEST_F(AttachmentChain, WithoutResolversCompletesAtOnceOnTheCallersThread)
{
    GVAttachmentResolver chain({});
    auto outcome = resolve(chain, thumbnailInfo());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->content, nullptr);
    // The same thread shows that the completion ran inside the call, with no queue involved.
    EXPECT_EQ(outcome->thread, std::this_thread::get_id());
}

TEST_F(AttachmentChain, AllDecliningEndsAfterOnePassOnAGlobalQueue)
{
    auto declines = std::make_shared<ScriptedResolver>();
    // It would join later passes if there were any, so a count of 1 shows that a pass without
    // content ends the chain.
    declines->laterPasses = true;
    auto cannot = std::make_shared<ScriptedResolver>();
    cannot->canResolve = false;
    cannot->answer = ScriptedResolver::Answer::Image;
    GVAttachmentResolver chain({ declines, cannot });
    auto outcome = resolve(chain, thumbnailInfo());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->content, nullptr);
    EXPECT_NE(outcome->thread, std::this_thread::get_id());
    EXPECT_EQ(declines->resolutions, 1);
    EXPECT_EQ(cannot->resolutions, 0) << "a resolver that cannot resolve is not asked";
}

TEST_F(AttachmentChain, AMissIsMadeInTheFirstPassAndCachedInTheSecond)
{
    GVAttachmentContent frame = solidImage(0.2);
    auto maker = frameMaker(frame);
    // The cache stands first and misses; the maker then supplies the frame. The second pass goes
    // to the cache alone, which finds the frame as previous content and stores it.
    GVAttachmentResolver chain({ cacheResolver(), maker });
    auto outcome = resolve(chain, thumbnailInfo());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->content, frame);
    EXPECT_EQ(maker->resolutions, 1) << "the maker takes no part in later passes";
    EXPECT_TRUE(cache->hasImageForKey("GVAV~U~12.50"));
}

TEST_F(AttachmentChain, ARepeatFindsTheCacheAndNeverAsksTheMaker)
{
    // Two different greys tell the sources apart. Bitmaps are compared, as the cache may answer
    // with another object than the one it was given. The maker's null answer must not wipe out the
    // content found before it.
    auto cached = solidImage(0.7);
    auto resolver = cacheResolver();
    cache->setImage(cached, "GVAV~U~12.50", kJPGType);
    auto maker = frameMaker(solidImage(0.2));
    GVAttachmentResolver chain({ resolver, maker });
    auto outcome = resolve(chain, thumbnailInfo());
    ASSERT_TRUE(outcome);
    ASSERT_NE(outcome->content, nullptr);
    EXPECT_NE(outcome->content, maker->image);
    EXPECT_EQ(outcome->content->bitmap(), cached->bitmap());
    // The maker is asked in the first pass but sees the cached image and makes nothing.
    ASSERT_EQ(maker->sawPrevious.size(), 1u);
    EXPECT_TRUE(maker->sawPrevious[0]);
}

TEST_F(AttachmentChain, SecondResolutionOfTheSameInfoUsesTheSharedCache)
{
    auto maker = std::make_shared<GVAVPlayerAttachmentResolver>(); // no player: it never makes a frame
    auto first = std::make_shared<ScriptedResolver>();
    first->answer = ScriptedResolver::Answer::Image;
    GVAttachmentResolver making({ cacheResolver(), first });
    ASSERT_TRUE(resolve(making, thumbnailInfo()));
    // A new chain on the same cache. Its other resolver makes nothing, so content can come from
    // the cache alone.
    GVAttachmentResolver repeat({ cacheResolver(), maker });
    auto outcome = resolve(repeat, thumbnailInfo());
    ASSERT_TRUE(outcome);
    ASSERT_NE(outcome->content, nullptr) << "the repeat found the cached frame";
}

TEST_F(AttachmentChain, ANestedChainEndsOnceItOnlyRepeatsTheHeldContent)
{
    GVAttachmentContent frame = solidImage(0.3);
    auto inner = std::make_shared<GVAttachmentResolver>(
        std::vector<std::shared_ptr<GVAttachmentResolving>> { cacheResolver(), frameMaker(frame) });
    auto echo = std::make_shared<ScriptedResolver>();
    echo->laterPasses = true;
    echo->answer = ScriptedResolver::Answer::Previous;
    // In the first pass inner makes the frame and echo repeats it. The second pass sees the same
    // frame again; since this is no new content, the outer chain stops at two.
    GVAttachmentResolver outer({ inner, echo });
    auto outcome = resolve(outer, thumbnailInfo());
    ASSERT_TRUE(outcome) << "the outer chain keeps starting passes";
    EXPECT_EQ(outcome->content, frame);
    EXPECT_EQ(echo->resolutions, 2) << "a first pass with the new frame, a second that brings nothing new";
}

TEST_F(AttachmentChain, TheCallersContextIsCopiedNotChanged)
{
    auto context = std::make_shared<GVAttachmentResolvingContext>();
    context->values.set(kGVAVAttachmentInfoContextSize, pf::Array { 100, 50 });
    GVAttachmentResolver chain({ cacheResolver(), frameMaker(solidImage(0.1)) });
    auto outcome = resolve(chain, thumbnailInfo(), context);
    ASSERT_TRUE(outcome);
    EXPECT_NE(outcome->content, nullptr);
    // Previous content and the cache resolver's saved key belong to the chain's own copy; if they
    // landed here, a context used again would carry one attachment's result into the next.
    EXPECT_EQ(context->previousResolution, nullptr);
    EXPECT_FALSE(context->values.contains(kGVImageCacheAttachmentResolverSavedAttachmentKey));
}

TEST(AttachmentResolvers, OptionsAndWhatEachCanResolve)
{
    // Even an empty chain supports options 1 and 3, so the answer does not depend on the resolvers
    // inside.
    GVAttachmentResolver chain({});
    EXPECT_TRUE(chain.supportsAttachmentResolvingOption(1));
    EXPECT_TRUE(chain.supportsAttachmentResolvingOption(3));
    EXPECT_FALSE(chain.supportsAttachmentResolvingOption(2));
    GVImageCacheAttachmentResolver cache;
    EXPECT_TRUE(cache.supportsAttachmentResolvingOption(1));
    EXPECT_FALSE(cache.supportsAttachmentResolvingOption(3));
    GVAVPlayerAttachmentResolver player;
    EXPECT_FALSE(player.supportsAttachmentResolvingOption(1));

    auto image = thumbnailInfo();
    GVMutableAttachmentInfo other;
    other.setUTI("public.movie");
    EXPECT_TRUE(cache.canResolveAttachmentInfo(*image));
    EXPECT_FALSE(cache.canResolveAttachmentInfo(other));
    EXPECT_TRUE(player.canResolveAttachmentInfo(*image));
    EXPECT_FALSE(player.canResolveAttachmentInfo(other));

    auto declines = std::make_shared<ScriptedResolver>();
    declines->canResolve = false;
    auto accepts = std::make_shared<ScriptedResolver>();
    // One able resolver is enough for the chain to accept the description.
    EXPECT_FALSE(GVAttachmentResolver({ declines }).canResolveAttachmentInfo(*image));
    EXPECT_TRUE(GVAttachmentResolver({ declines, accepts }).canResolveAttachmentInfo(*image));
}

TEST(AttachmentResolvers, DataSourceForwardsAndAnswersNothingWithoutOne)
{
    GVDataSourceAttachmentResolver forwarder;
    auto info = thumbnailInfo();
    EXPECT_FALSE(forwarder.supportsAttachmentResolvingOption(1));
    EXPECT_FALSE(forwarder.canResolveAttachmentInfo(*info));
    // The forwarder is called without a chain, so the context the source reads has to come from
    // the test. With no source it must still complete, or the wait would run out.
    auto alone = resolve(forwarder, info, std::make_shared<GVAttachmentResolvingContext>());
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->content, nullptr);

    auto source = std::make_shared<ScriptedResolver>();
    source->laterPasses = true;
    source->answer = ScriptedResolver::Answer::Image;
    forwarder.setDataSource(source);
    EXPECT_TRUE(forwarder.supportsAttachmentResolvingOption(1));
    EXPECT_TRUE(forwarder.canResolveAttachmentInfo(*info));
    auto forwarded = resolve(forwarder, info, std::make_shared<GVAttachmentResolvingContext>());
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->content, source->image);
}

} // namespace
