#include "world/spawn_around_me.h"

#include <gtest/gtest.h>

#include "world/object_pooler.h"
#include "world/population_fixture.h"

namespace cd {
namespace {

class SpawnAroundMeTest : public PopulationFixture {
 protected:
  void SetUp() override {
    player = &world.createObject("Player");
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& g = w.createObject("Population");
      auto& p = g.attach<ObjectPooler>();
      p.pools = {{"crate", crate(), 6, 3, nullptr}, {"cone", crate(), 6, 1, nullptr}};
      auto& s = g.attach<SpawnAroundMe>();
      s.objectPooler = &p;
      s.myPlayer = player;
      s.spawnTags = {"crate"};
      s.groundLayer = layers::mask(layers::Ground);
      s.enableDebug = true;
      return g;
    });
    pooler = o.component<ObjectPooler>();
    spawner = o.component<SpawnAroundMe>();
    spawner->setEnabled(false);  // picks by hand unless a test switches the timing on
  }
  static Template crate() {
    return [](World& w) -> SceneObject& { return w.createObject("Crate"); };
  }
  // The members out in the world, in the order of making.
  std::vector<Vector3> placed() const {
    std::vector<Vector3> out;
    for (const Ref<SceneObject>& m : pooler->myObj)
      if (m->active()) out.push_back(m->transform().position());
    return out;
  }
  int activeCount() const { return static_cast<int>(placed().size()); }

  SceneObject* player = nullptr;
  ObjectPooler* pooler = nullptr;
  SpawnAroundMe* spawner = nullptr;
};

TEST_F(SpawnAroundMeTest, AllAroundLandsOnARingAroundThePlayerThreeMetresAboveTheGround) {
  ground(2.f);
  player->transform().setPosition({20, 2, -30});
  spawner->spawnMode = SpawnMode::AllAround;
  for (int pick = 0; pick < 20; ++pick) {
    infos.clear();
    spawner->SpawnObject();
    ASSERT_LE(activeCount(), 6);  // never more than the pool holds
    for (const std::string& line : infos) EXPECT_EQ(line.find("in front"), std::string::npos) << line;
  }
  ASSERT_EQ(activeCount(), 6);
  for (Vector3 p : placed()) {
    float flat = Vector3::distance({p.x, 0, p.z}, {20, 0, -30});
    EXPECT_GE(flat, 7.5f - 1e-3f);
    EXPECT_LE(flat, 12.5f + 1e-3f);
    EXPECT_NEAR(p.y, 5.f, 1e-3);
  }
}

TEST_F(SpawnAroundMeTest, InFrontPlacesARowAlongWorldZFromAPointAheadOfThePlayer) {
  ground();
  // Facing +x: the base point is 10 m along x, but the row still runs along the world's z.
  player->transform().setPositionAndRotation({0, 0, 0}, Quaternion::yaw(90));
  spawner->SpawnObject();
  std::vector<Vector3> row = placed();
  ASSERT_EQ(row.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(row[i].z, 2.f * static_cast<float>(i), 1e-3);
    EXPECT_GE(row[i].x, 10.f - 2.5f - 1e-3f);
    EXPECT_LE(row[i].x, 10.f + 2.5f + 1e-3f);
    EXPECT_NEAR(row[i].y, 3.f, 1e-3);
  }
  EXPECT_FALSE(row[0].x == row[1].x && row[1].x == row[2].x);  // each its own offset
  EXPECT_EQ(infos[0], "Selected tag for spawning: crate");
  EXPECT_EQ(infos[1], "Number of objects to spawn: 3");
  EXPECT_EQ(infos[2].rfind("Adjusted spawn position to ground at (", 0), 0u) << infos[2];
  EXPECT_EQ(infos[3].rfind("Spawning crate in front of the player at position: (", 0), 0u) << infos[3];
}

TEST_F(SpawnAroundMeTest, InFrontCastsFromTheWorldHeightSoHighGroundIsMissed) {
  // A platform whose top (20 m) is above the ray's start (1 + 10 m): no ground is found there.
  ground(20.f);
  player->transform().setPosition({0, 20, 0});
  spawner->SpawnObject();
  for (Vector3 p : placed()) EXPECT_NEAR(p.y, 1.f, 1e-3);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].rfind("No ground detected at (", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("). Object may not spawn correctly."), std::string::npos);
  // All around, the candidate follows the player's height and finds the platform.
  spawner->spawnMode = SpawnMode::AllAround;
  pooler->setEnabled(false);
  pooler->setEnabled(true);
  spawner->SpawnObject();
  for (Vector3 p : placed()) EXPECT_NEAR(p.y, 23.f, 1e-3);
}

TEST_F(SpawnAroundMeTest, PicksOnTheFirstFrameThenEveryIntervalOfGameTime) {
  ground();
  spawner->spawnTags = {"cone"};  // one object per pick
  spawner->setEnabled(true);
  world.frame();
  EXPECT_EQ(activeCount(), 1);
  seconds(1.9);
  EXPECT_EQ(activeCount(), 1);
  seconds(0.2);
  EXPECT_EQ(activeCount(), 2);
  // Paused: nothing, however long.
  world.pace().open({"paused", 0.f});
  seconds(10);
  EXPECT_EQ(activeCount(), 2);
  world.pace().closeAll();
  // A new interval counts from the pick after the change.
  spawner->spawnInterval = 0.5f;
  seconds(1.95);
  EXPECT_EQ(activeCount(), 3);
  seconds(0.5);
  EXPECT_EQ(activeCount(), 4);
}

TEST_F(SpawnAroundMeTest, WithoutAPlayerOrTagsNothingIsPlaced) {
  ground();
  spawner->setEnabled(true);
  spawner->myPlayer.reset();
  seconds(3);
  EXPECT_EQ(activeCount(), 0);
  spawner->myPlayer = player;
  spawner->spawnTags.clear();
  seconds(3);
  EXPECT_EQ(activeCount(), 0);
  EXPECT_EQ(warnings, (std::vector<std::string>(2, "No spawn tags assigned. Please assign at least one spawn tag.")));
}

TEST_F(SpawnAroundMeTest, AnUnknownTagAsksThePoolerForOneAndItWarns) {
  ground();
  spawner->spawnTags = {"barrel"};
  spawner->SpawnObject();
  EXPECT_EQ(activeCount(), 0);
  EXPECT_EQ(infos[1], "Number of objects to spawn: 1");
  EXPECT_EQ(warnings.back(), "Pool with tag barrel doesn't exist.");
}

TEST_F(SpawnAroundMeTest, WithoutDebugItWritesNothing) {
  spawner->enableDebug = false;
  spawner->SpawnObject();            // no ground: would warn
  spawner->spawnTags.clear();
  spawner->SpawnObject();            // no tags: would warn
  EXPECT_TRUE(infos.empty());
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(activeCount(), 3);
}

}  // namespace
}  // namespace cd
