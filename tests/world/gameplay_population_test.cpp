// The gameplay scene's population and governors: the memory tiers on its scenery, traffic and
// cameras, the pooled props around the player, and the checkpoint marker following every switch.
#include <gtest/gtest.h>

#include "gameplay/game_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/traffic.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "world/checkpoint_scaler.h"
#include "world/object_pooler.h"

namespace cd {
namespace {

class GameplayPopulationTest : public ::testing::Test {
 protected:
  void start(int memoryMb) {
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r.text);
    });
    GameSettings settings;
    settings.memoryMb = memoryMb;
    installGame(world, settings);
    world.startScene(world.scenes().indexOf("GamePlay"));
    world.frames(2);
    gm = gameManager::instance(world);
    ASSERT_NE(gm, nullptr);
  }
  void seconds(double s) { world.frames(static_cast<uint64_t>(s * world.fps() + 0.5)); }
  void press(const std::string& path) {
    SceneObject* o = world.findPath(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->component<Button>()->click()) << path;
  }

  std::vector<std::string> logs;  // before the world, which still reports while it is torn down
  World world{WorldConfig{60, 1, &gameOperations()}};
  gameManager* gm = nullptr;
};

TEST_F(GameplayPopulationTest, ALowMemoryDeviceGetsTheLowTierAndTheLowMemorySwitch) {
  start(3000);
  seconds(1);
  EXPECT_FALSE(world.findPath("Scenery/Trees")->active());
  EXPECT_FALSE(world.findPath("Scenery/FlowerPots")->active());
  EXPECT_FALSE(world.findPath("Scenery/Props")->active());
  EXPECT_FALSE(world.findPath("Scenery/EnvironmentProps")->active());
  EXPECT_FALSE(gm->trafficContainer->active());
  EXPECT_EQ(gm->trafficSpawner->maxActiveVehicles, 3);
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Objects disabled due to low memory constraints."), logs.end());
  // Each camera takes them half a second after it comes on: the car's once the player gets in.
  EXPECT_EQ(gm->_characterCamera->layerCullDistances()[26], 80);
  EXPECT_EQ(gm->_carCamera->layerCullDistances()[26], 0);
  press("HUD/CharacterCanvas/carDoorBtn");
  seconds(0.6);
  EXPECT_EQ(gm->_carCamera->layerCullDistances()[26], 80);
  EXPECT_EQ(gm->_carCamera->layerCullDistances()[13], 15);
  // The city's buildings are on the layer those distances are for.
  EXPECT_EQ(world.find("Building")->layer(), 26);
}

TEST_F(GameplayPopulationTest, TheTierLimitsTrafficEvenAfterTheSpawnerHasStarted) {
  start(3800);
  seconds(3);
  EXPECT_TRUE(gm->trafficContainer->active());
  EXPECT_LE(gm->trafficSpawner->activeCount(), 3);
  EXPECT_EQ(gm->trafficSpawner->spawnRadius, 250);
}

TEST_F(GameplayPopulationTest, AMiddleAndAHighDeviceGetTheirFilters) {
  struct Case {
    int memory;
    bool levels, enhance;
    float buildings;
  };
  for (Case c : {Case{3801, true, false, 100}, Case{8192, false, true, 200}}) {
    SCOPED_TRACE(c.memory);
    World w{WorldConfig{60, 1, &gameOperations()}};
    GameSettings settings;
    settings.memoryMb = c.memory;
    installGame(w, settings);
    w.startScene(w.scenes().indexOf("GamePlay"));
    w.frames(60);
    gameManager* g = gameManager::instance(w);
    SceneObject& camera = g->_characterCamera->sceneObject();
    EXPECT_EQ(camera.component<ColourLevels>()->running(), c.levels);
    EXPECT_EQ(camera.component<EnhanceFilter>()->running(), c.enhance);
    EXPECT_EQ(g->_characterCamera->layerCullDistances()[26], c.buildings);
    EXPECT_TRUE(w.findPath("Scenery/Trees")->active());
  }
}

TEST_F(GameplayPopulationTest, PooledPropsDropAroundThePlayerOnFootAndAreReused) {
  start(6144);
  ObjectPooler* pooler = world.findFirst<ObjectPooler>();
  ASSERT_NE(pooler, nullptr);
  seconds(30);
  int out = 0;
  Vector3 walker = gm->striderObject->transform().position();
  for (const Ref<SceneObject>& m : pooler->myObj) {
    if (!m->active()) continue;
    ++out;
    Vector3 p = m->transform().position();
    EXPECT_LT(Vector3::distance({p.x, 0, p.z}, {walker.x, 0, walker.z}), 30.f) << m->name();
    EXPECT_GT(p.y, -1.f) << m->name();  // on the ground, not through it
  }
  EXPECT_EQ(pooler->myObj.size(), 10u);
  EXPECT_EQ(out, 10);  // every member is out after ten picks; none was made since
}

TEST_F(GameplayPopulationTest, TheCheckpointMarkerFollowsThePlayerThroughEverySwitch) {
  start(6144);
  CheckpointScaler* marker = CheckpointScaler::instance(world);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->target.get(), &gm->_characterCamera->sceneObject());
  press("HUD/CharacterCanvas/carDoorBtn");
  EXPECT_EQ(marker->target.get(), &gm->_carCamera->sceneObject());
  seconds(0.5);
  press("HUD/CarCanvas/carDoorBtn2");
  seconds(0.1);
  EXPECT_EQ(marker->target.get(), &gm->_characterCamera->sceneObject());
  gm->bikeTrigger = world.findWithTag("HeavyBike");
  gm->staticBikeControllerActivated();
  EXPECT_EQ(marker->target.get(), gm->bikeCameraObject.get());
  gm->characterControllerActiveFromBike();
  seconds(0.1);
  EXPECT_EQ(marker->target.get(), &gm->_characterCamera->sceneObject());
  gm->helicopterTrigger = world.findWithTag("Helicopter");
  gm->HelicopterControllerActivated();
  EXPECT_EQ(marker->target.get(), &gm->_helicopterCamera->sceneObject());
  // With its target gone it finds one: the helicopter camera while flying.
  marker->target.reset();
  seconds(0.1);
  EXPECT_EQ(marker->target.get(), &gm->helicopterCameraFollowTarget->sceneObject());
}

}  // namespace
}  // namespace cd
