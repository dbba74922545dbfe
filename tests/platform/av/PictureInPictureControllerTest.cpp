/*
 * Checks that a picture in picture controller takes its readiness from the player layer it was
 * made with, and becomes active only when started while that layer is ready. Readiness set on the
 * layer reaches the controller's observers, and calls to the controller land in MediaService's
 * record. The record is shared, so it is reset around each test.
 */
#include "platform/av/PictureInPictureController.h"

#include "platform/av/MediaService.h"
#include "platform/dispatch/Clock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace pf;

namespace {

class PictureInPictureControllerTest : public ::testing::Test {
protected:
    void SetUp() override { MediaService::shared().reset(); }
    void TearDown() override { MediaService::shared().reset(); }
};

TEST_F(PictureInPictureControllerTest, PossibleExactlyWhileTheLayerIsReadyForDisplay)
{
    auto layer = PlayerLayer::create(MediaPlayer::create());
    auto controller = PictureInPictureController::create(layer);
    EXPECT_EQ(controller->playerLayer(), layer);
    // Holds the new value first and the old one second.
    std::vector<std::pair<bool, bool>> heard;
    auto token = controller->addPossibleObserver([&](bool possible, bool old) { heard.emplace_back(possible, old); });
    EXPECT_FALSE(controller->isPictureInPicturePossible());
    layer->setReadyForDisplay(true);
    EXPECT_TRUE(controller->isPictureInPicturePossible());
    layer->setReadyForDisplay(false);
    EXPECT_FALSE(controller->isPictureInPicturePossible());
    controller->removePossibleObserver(token);
    // Removing the same token again must do no harm, so owners need not track whether they have
    // already removed it.
    controller->removePossibleObserver(token);
    // The third change comes after the removal. Two of the three are therefore heard, and the list
    // also shows that adding an observer does not call it at once.
    layer->setReadyForDisplay(true);
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>> { { true, false }, { false, true } }));
}

TEST_F(PictureInPictureControllerTest, StartsOnlyWhilePossibleAndRecordsEachCall)
{
    auto layer = PlayerLayer::create(MediaPlayer::create());
    auto controller = PictureInPictureController::create(layer);
    // A start that comes too early is not remembered: the controller stays inactive until it is
    // asked again once the layer is ready.
    controller->startPictureInPicture();
    EXPECT_FALSE(controller->isPictureInPictureActive()) << "nothing to show yet";
    layer->setReadyForDisplay(true);
    controller->startPictureInPicture();
    EXPECT_TRUE(controller->isPictureInPictureActive());
    controller->stopPictureInPicture();
    EXPECT_FALSE(controller->isPictureInPictureActive());
    auto starts = MediaService::shared().recordOf("startPictureInPicture");
    // The refused start is recorded as well, and its "possible" value tells it from the one that
    // worked.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_FALSE(starts[0].dictionaryValue()["possible"].boolValue());
    EXPECT_TRUE(starts[1].dictionaryValue()["possible"].boolValue());
    EXPECT_EQ(MediaService::shared().recordOf("stopPictureInPicture").size(), 1u);
    EXPECT_EQ(MediaService::shared().recordOf("createPictureInPictureController").size(), 1u);
}

TEST_F(PictureInPictureControllerTest, WithoutALayerItIsNeverPossible)
{
    // A null layer is accepted at creation. With nothing to become ready, a start leaves the
    // controller inactive.
    auto controller = PictureInPictureController::create(nullptr);
    EXPECT_FALSE(controller->isPictureInPicturePossible());
    controller->startPictureInPicture();
    EXPECT_FALSE(controller->isPictureInPictureActive());
}

} // namespace
