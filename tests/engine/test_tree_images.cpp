// The Images branch keeps its highlight on model 0's active camera however the camera
// was made active: the tree asks TreeImageFollower once per tick and is told each change
// once (key, double-click, menu, typed command and script all end in set-active).
#include <gtest/gtest.h>

#include <string>

#include "engine/TreeImages.h"
#include "nvm/NvmData.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

const std::string kColmap = VELMO_TEST_DATA "/nvm/colmap-leuven/leuven.nvm";

TEST(TreeImages, FollowerReportsEachChangeOfTheActiveCameraOnce) {
    EngineFixture f;
    TreeImageFollower follower;
    EXPECT_FALSE(follower.changed(f.engine));  // no model: nothing active, as at the start
    f.run("model load from " + kColmap);
    // A fresh reconstruction has no active camera (index 0, no camera), but it is new.
    EXPECT_TRUE(follower.changed(f.engine));
    EXPECT_EQ(follower.active().index, -1);
    EXPECT_FALSE(follower.changed(f.engine));
    f.run("model 0 nvm camera next set-active");  // the "[" key
    ASSERT_TRUE(follower.changed(f.engine));
    EXPECT_EQ(follower.active().index, 1);
    EXPECT_EQ(follower.active().fileName, "leuvenA.jpg");
    EXPECT_FALSE(follower.changed(f.engine));
    f.run("model 0 nvm camera 1 set-active");  // the same camera again: no change
    EXPECT_FALSE(follower.changed(f.engine));
    f.run("model 0 nvm camera leuvenB.jpg set-active see");  // typed
    ASSERT_TRUE(follower.changed(f.engine));
    EXPECT_EQ(follower.active().index, 0);
    f.run("model 0 nvm camera order-by name");  // reordering leaves none active
    ASSERT_TRUE(follower.changed(f.engine));
    EXPECT_EQ(follower.active().index, -1);
    // A camera of another model is not the Images branch's.
    f.run("model load from " + kColmap);
    f.run("model 1 nvm camera 1 set-active");
    EXPECT_FALSE(follower.changed(f.engine));
}

}  // namespace
