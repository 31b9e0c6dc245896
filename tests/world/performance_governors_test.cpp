/*
 * Checks how the scene is cut down to suit the device's memory, and how the checkpoint marker
 * sizes, lifts and turns itself by its target. For the first part, build() sets the memory size
 * and then assembles a small scene whose governors point at its cameras, traffic, filters and
 * groups; the tests let time run and read the results back from those objects. Camera distances
 * arrive half a second after a camera is enabled, so they are read later than the rest may be. For
 * the marker, a test moves the target or the marker, runs frames and reads the marker's transform.
 */
#include "world/performance_governors.h"

#include <gtest/gtest.h>

#include "platform/packages/camera_effects.h"
#include "platform/packages/traffic.h"
#include "platform/presentation.h"
#include "platform/sdk/device.h"
#include "world/checkpoint_scaler.h"
#include "world/population_fixture.h"

namespace cd {
namespace {

class GovernorsTest : public PopulationFixture {
 protected:
  // Plain pointers into the built scene. They are good only until the root is destroyed, so each
  // case finishes its checks before it calls world.destroy().
  struct Scene {
    DisableObjectsBasedOnMemory* tiers = nullptr;
    MemoryBasedObjectManager* lowMemory = nullptr;
    std::vector<Camera*> cameras;
    TrafficSpawner* traffic = nullptr;
    ColourLevels* levels = nullptr;
    EnhanceFilter* enhance = nullptr;
    std::vector<SceneObject*> scenery, lowMemoryGroups;
  };
  // Four cameras, traffic, two filters, three scenery groups and three low-memory groups, on a
  // device of `memory` MB.
  Scene build(int memory) {
    // Set before the governors are attached, so they find this size whenever they first read it.
    world.service<sdk::SystemInfo>().systemMemorySize = memory;
    Scene s;
    // The builder fills `s` by reference as it goes, and the tests act on those same pointers
    // afterwards, so the objects made here have to be the ones that run in the world.
    world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& root = w.createObject("Governors");
      auto& tiers = root.attach<DisableObjectsBasedOnMemory>();
      auto& low = root.attach<MemoryBasedObjectManager>();
      s.tiers = &tiers;
      s.lowMemory = &low;
      std::vector<CullDistance*> culls;
      // Camera and CullDistance share an object, and culls[i] belongs to cameras[i]; each of the
      // four fields below therefore governs a different camera. Both filters sit on camera 0.
      for (int i = 0; i < 4; ++i) {
        SceneObject& cam = w.createObject("Camera" + std::to_string(i), &root);
        s.cameras.push_back(&cam.attach<Camera>());
        culls.push_back(&cam.attach<CullDistance>());
      }
      tiers.cullDistance = culls[0];
      tiers.cullDistance2 = culls[1];
      tiers.cullDistance3 = culls[2];
      tiers.cullDistance4 = culls[3];
      s.levels = &s.cameras[0]->sceneObject().attach<ColourLevels>();
      s.enhance = &s.cameras[0]->sceneObject().attach<EnhanceFilter>();
      tiers.colourLevels = s.levels;
      tiers.imageEnhancement = s.enhance;
      s.traffic = &w.createObject("Traffic", &root).attach<TrafficSpawner>();
      tiers._TrafficSpawner = s.traffic;
      for (const char* name : {"Trees", "FlowerPots", "Props"}) s.scenery.push_back(&w.createObject(name, &root));
      tiers.trees = s.scenery[0];
      tiers.flowerPots = s.scenery[1];
      tiers.props = s.scenery[2];
      for (const char* name : {"EnvironmentProps", "Civilians", "TrafficVehicles"})
        s.lowMemoryGroups.push_back(&w.createObject(name, &root));
      low.environmentProps = s.lowMemoryGroups[0];
      low.civilianNPCs = s.lowMemoryGroups[1];
      low.trafficVehicles = s.lowMemoryGroups[2];
      return root;
    });
    return s;
  }
};

struct TierCase {
  int memory;
  int vehicles;
  float radius;
  // The order matters for the plain lists of numbers below: in the 4201 row hitting is 60,
  // dumpsterTree 150, parts 100, buildings 200 and ground 150. They are checked on layers 13, 21,
  // 20, 26 and 25 in turn.
  float hitting, dumpsterTree, parts, buildings, ground;
  bool levels, enhance, scenery;
};

TEST_F(GovernorsTest, TheDevicesMemoryChoosesEveryTenSettingsOfItsTier) {
  // Both borders are tested from either side: 3800 is still the low tier and 3801 the middle one,
  // 4200 is still the middle one and 4201 the high one.
  const TierCase cases[] = {
      {1024, 3, 250, 15, 70, 30, 80, 80, false, false, false},
      {3800, 3, 250, 15, 70, 30, 80, 80, false, false, false},
      {3801, 6, 250, 30, 75, 50, 100, 100, true, false, true},
      {4200, 6, 250, 30, 75, 50, 100, 100, true, false, true},
      {4201, 10, 300, 60, 150, 100, 200, 150, false, true, true},
  };
  for (const TierCase& c : cases) {
    SCOPED_TRACE(c.memory);
    Scene s = build(c.memory);
    // Settings that a tier must overwrite, whatever the scene started with.
    s.levels->setEnabled(!c.levels);
    s.enhance->setEnabled(!c.enhance);
    for (SceneObject* g : s.scenery) g->setActive(!c.scenery);
    // Past the half second that the cameras wait; read earlier, their distances would still be 0.
    seconds(0.6);
    EXPECT_EQ(s.traffic->maxActiveVehicles, c.vehicles);
    EXPECT_EQ(s.traffic->spawnRadius, c.radius);
    EXPECT_EQ(s.levels->isEnabled(), c.levels);
    EXPECT_EQ(s.enhance->isEnabled(), c.enhance);
    for (SceneObject* g : s.scenery) EXPECT_EQ(g->active(), c.scenery) << g->name();
    for (Camera* cam : s.cameras) {
      SCOPED_TRACE(cam->sceneObject().name());
      const auto& d = cam->layerCullDistances();
      EXPECT_EQ(d[13], c.hitting);
      EXPECT_EQ(d[20], c.parts);
      EXPECT_EQ(d[21], c.dumpsterTree);
      EXPECT_EQ(d[25], c.ground);
      EXPECT_EQ(d[26], c.buildings);
      for (int layer = 0; layer < 32; ++layer)
        if (layer != 13 && layer != 20 && layer != 21 && layer != 25 && layer != 26) {
          EXPECT_EQ(d[layer], 0) << layer;
        }
      // A layer distance of 0 means no distance of its own: such a layer is drawn as far as the
      // far clip plane.
      EXPECT_EQ(cam->cullDistance(0), cam->farClipPlane());
    }
    // This case's governors are taken down before the next build, so that two sets never work side
    // by side in one world.
    world.destroy(s.tiers->sceneObject());
    world.frame();
  }
}

TEST_F(GovernorsTest, CamerasTakeTheDistancesHalfASecondAfterEnablingSoTheTiersAreInPlace) {
  Scene s = build(6144);
  Camera& cam = *s.cameras[1];
  // The camera was enabled before the tiers ran: it still gets the high tier half a second later.
  seconds(0.45);
  EXPECT_EQ(cam.layerCullDistances()[13], 0);
  seconds(0.1);
  EXPECT_EQ(cam.layerCullDistances()[13], 60);
  // Later changes wait for the next enabling, and that waits in game time.
  auto* cull = cam.component<CullDistance>();
  // The new value is in the component at once but not in the camera, which still shows 60 a second
  // later.
  cull->Torq_Vehicle_HittingObject = 5;
  seconds(1);
  EXPECT_EQ(cam.layerCullDistances()[13], 60);
  cam.sceneObject().setActive(false);
  // Switching off and on starts a new wait of half a second. The pause then holds game time at
  // zero, so two seconds of frames use up none of it; 0.55 s after the pause closes the 5 arrives.
  cam.sceneObject().setActive(true);
  world.pace().open({"paused", 0.f});
  seconds(2);
  EXPECT_EQ(cam.layerCullDistances()[13], 60);
  world.pace().closeAll();
  seconds(0.55);
  EXPECT_EQ(cam.layerCullDistances()[13], 5);
}

TEST_F(GovernorsTest, TheLowMemorySwitchActsAtThreeThousandMegabytesAndBelow) {
  for (int memory : {2048, 3000, 3001}) {
    SCOPED_TRACE(memory);
    // The whole list is compared below, so a message left from the case before would fail it. The
    // exact match also shows that the message is logged once, not on each frame.
    infos.clear();
    Scene s = build(memory);
    world.frames(2);
    bool low = memory <= 3000;
    for (SceneObject* g : s.lowMemoryGroups) EXPECT_EQ(g->active(), !low) << g->name();
    EXPECT_EQ(infos, low ? std::vector<std::string>{"Objects disabled due to low memory constraints."}
                         : std::vector<std::string>{});
    // The graded tier applies as well: the low one at 3000 and 3001.
    for (SceneObject* g : s.scenery) EXPECT_FALSE(g->active());
    world.destroy(s.tiers->sceneObject());
    world.frame();
  }
}

TEST_F(GovernorsTest, MissingGroupsAreSkipped) {
  world.service<sdk::SystemInfo>().systemMemorySize = 1000;
  world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("Bare");
    o.attach<DisableObjectsBasedOnMemory>();
    o.attach<MemoryBasedObjectManager>();
    return o;
  });
  world.frames(2);
  // 1000 MB is low for both governors, so both have groups to switch off and find none set. The
  // message is logged all the same.
  EXPECT_EQ(infos, (std::vector<std::string>{"Objects disabled due to low memory constraints."}));
}

// --- the checkpoint marker

class CheckpointScalerTest : public PopulationFixture {
 protected:
  void SetUp() override {
    target = &world.createObject("Target");
    marker = &world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& o = w.createObject("Checkpoint");
      o.attach<CheckpointScaler>().target = target;
      return o;
    });
    scaler = marker->component<CheckpointScaler>();
  }
  SceneObject* target = nullptr;
  SceneObject* marker = nullptr;
  CheckpointScaler* scaler = nullptr;
};

TEST_F(CheckpointScalerTest, GrowsAndRisesWithTheDistanceToItsTarget) {
  struct Case {
    float distance, scale, height;
  };
  // The band runs from 1 to 10. At 5.5 the share is (5.5 - 1) / (10 - 1) = 0.5, which gives scale
  // 0.5 + 0.5 * 1.5 = 1.25 and height 0.5 * 5 = 2.5. Outside the band the end values hold, so 40
  // gives the same as 10.
  const Case cases[] = {{0, 0.5f, 0}, {1, 0.5f, 0}, {5.5f, 1.25f, 2.5f}, {10, 2, 5}, {40, 2, 5}};
  EXPECT_EQ(CheckpointScaler::instance(world), scaler);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    marker->transform().setPosition({3, 7, 4});  // its own height is replaced; x and z are kept
    target->transform().setPosition({3 + c.distance, 7, 4});
    world.frame();
    EXPECT_NEAR(marker->transform().localScale().x, c.scale, 1e-4);
    EXPECT_NEAR(marker->transform().localScale().z, c.scale, 1e-4);
    EXPECT_NEAR(marker->transform().position().y, c.height, 1e-4);
    EXPECT_EQ(marker->transform().position().x, 3);
    EXPECT_EQ(marker->transform().position().z, 4);
  }
}

TEST_F(CheckpointScalerTest, AnEmptyBandIsAStepAtItsDistanceNotANumberError) {
  // With both ends at 4 the width is zero, and a plain share at distance 4 would be 0 / 0. The
  // step puts 4 itself on the near side, with scale 0.5, and anything beyond at 2.
  scaler->minDistance = scaler->maxDistance = 4;
  for (float d : {2.f, 4.f, 6.f}) {
    target->transform().setPosition({d, 0, 0});
    marker->transform().setPosition({0, 0, 0});
    world.frame();
    EXPECT_EQ(marker->transform().localScale().x, d > 4 ? 2.f : 0.5f) << d;
  }
}

TEST_F(CheckpointScalerTest, TurnsTowardTheTargetAtOnceAndEveryTwoSeconds) {
  target->transform().setPosition({10, 30, 0});  // height plays no part
  world.frame();
  EXPECT_NEAR(marker->transform().eulerAngles().y, 90, 1e-3);
  EXPECT_NEAR(marker->transform().eulerAngles().x, 0, 1e-3);
  // The target jumps to the other side just after a turn. At 1.5 s the marker still faces 90; at
  // 2.1 s the two-second turn has come and it faces 270.
  target->transform().setPosition({-10, 0, 0});
  seconds(1.5);
  EXPECT_NEAR(marker->transform().eulerAngles().y, 90, 1e-3);
  seconds(0.6);
  EXPECT_NEAR(marker->transform().eulerAngles().y, 270, 1e-3);
  // Enabled again: a turn at once.
  target->transform().setPosition({0, 0, 10});
  // The last turn was only about a tenth of a second ago, so a turn within the next frame can come
  // only from the enabling, not from the two-second interval.
  marker->setActive(false);
  marker->setActive(true);
  world.frame();
  EXPECT_NEAR(marker->transform().eulerAngles().y, 0, 1e-3);
}

}  // namespace
}  // namespace cd
