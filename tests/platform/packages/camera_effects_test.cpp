/*
 * Tests the camera filters and the camera shake in a small world of their own, without the
 * gameplay scene. The filter tests put filters on a camera object, send single colours through
 * them and compare the results with worked values, first running and then switched off. The shake
 * tests add stress, step the world frame by frame and compare the object's local pose with its
 * rest pose. Exact comparisons are used where nothing may change, and small tolerances where
 * floats are added and taken off again.
 */
#include "platform/packages/camera_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {
namespace {

class CameraEffectsTest : public ::testing::Test {
 protected:
  // The world gets the registry's address here and the operations are added afterwards, which is
  // in time because they are looked up only when a test calls one by name.
  CameraEffectsTest() : world(WorldConfig{60, 1, &registry}) { registerCameraEffectOperations(registry); }

  SceneObject& cameraObject(const char* name = "cam") {
    SceneObject& o = world.createObject(name);
    o.attach<Camera>();
    return o;
  }

  // Must stay declared before the world: members are built in this order and destroyed in reverse,
  // so the registry outlives the world that points to it.
  OperationRegistry registry;
  World world;
};

void expectColor(Color a, Color b) {
  EXPECT_NEAR(a.r, b.r, 1e-4f);
  EXPECT_NEAR(a.g, b.g, 1e-4f);
  EXPECT_NEAR(a.b, b.b, 1e-4f);
  EXPECT_NEAR(a.a, b.a, 1e-4f);
}

TEST_F(CameraEffectsTest, AFilterRunsOnlyWhileEnabledOnAnActiveCameraObject) {
  SceneObject& cam = cameraObject();
  auto& blur = cam.attach<BlurFilter>();
  auto& levels = cam.attach<ColourLevels>();
  // A filter on an object without a camera is enabled but never runs, and its blur reads as 0.
  auto& stray = world.createObject("no camera").attach<BlurFilter>();

  EXPECT_TRUE(blur.running());
  EXPECT_FLOAT_EQ(blur.blurAmount(), 0.6f);
  EXPECT_FALSE(stray.running());
  EXPECT_EQ(stray.blurAmount(), 0.f);
  // The running filters are listed in the order they were attached.
  EXPECT_EQ(CameraFilter::runningOn(*cam.component<Camera>()), (std::vector<CameraFilter*>{&blur, &levels}));

  blur.setEnabled(false);
  EXPECT_EQ(blur.blurAmount(), 0.f);
  EXPECT_EQ(CameraFilter::runningOn(*cam.component<Camera>()), (std::vector<CameraFilter*>{&levels}));
  // Switching the object off stops a filter that is itself still enabled.
  cam.setActive(false);
  EXPECT_FALSE(levels.running());
}

TEST_F(CameraEffectsTest, FiltersChangePixelsOnlyWhileRunning) {
  SceneObject& cam = cameraObject();
  auto& levels = cam.attach<ColourLevels>();
  levels.inputBlack = 0.2f;
  levels.inputWhite = 0.8f;
  auto& clamp = cam.attach<ColourClamp>();
  auto& water = cam.attach<WaterFilter>();
  auto& enhance = cam.attach<EnhanceFilter>();
  // A contrast and saturation of 1 change nothing, so only the bloom shows in the result.
  enhance.contrast = 1.f;
  enhance.saturation = 1.f;
  enhance.bloomThreshold = 0.8f;
  enhance.bloomIntensity = 0.5f;

  struct Case {
    const CameraFilter* filter;
    Color in, out;
  };
  // Levels map 0.2 to 0.8 onto 0 to 1 and cut off the rest: 0.35 gives 0.15 / 0.6 = 0.25, and 0.1
  // gives 0. Bloom adds half of what exceeds 0.8: 0.9 becomes 0.9 + 0.05 = 0.95.
  const Case cases[] = {
      {&levels, {0.5f, 0.1f, 0.9f, 0.3f}, {0.5f, 0.f, 1.f, 0.3f}},  // stretched 0.2..0.8, alpha kept
      {&levels, {0.35f, 0.65f, 0.2f}, {0.25f, 0.75f, 0.f}},
      {&clamp, {1.f, 0.f, 0.5f, 1.f}, {0.4f, 0.1f, 0.5f, 1.f}},
      {&water, {1.f, 1.f, 1.f, 0.5f}, {0.6f, 0.8f, 1.f, 0.5f}},
      {&enhance, {0.9f, 0.5f, 0.2f}, {0.95f, 0.5f, 0.2f}},  // only the channel above 0.8 is lifted
  };
  // Picks the concrete type to reach its apply. The last line takes the filter for an
  // EnhanceFilter unchecked, so a new type in the table needs a branch above it.
  auto apply = [](const CameraFilter* f, Color c) {
    if (auto* l = dynamic_cast<const ColourLevels*>(f)) return l->apply(c);
    if (auto* k = dynamic_cast<const ColourClamp*>(f)) return k->apply(c);
    if (auto* w = dynamic_cast<const WaterFilter*>(f)) return w->apply(c);
    return dynamic_cast<const EnhanceFilter*>(f)->apply(c);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter->className()));
    expectColor(apply(c.filter, c.in), c.out);
  }
  // Once disabled, each filter must hand back its input exactly as it came, alpha included.
  for (Component* f : std::vector<Component*>{&levels, &clamp, &water, &enhance}) f->setEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter->className()) + " off");
    expectColor(apply(c.filter, c.in), c.in);
  }
}

TEST_F(CameraEffectsTest, WaterDistortionMovesWithGameTime) {
  SceneObject& cam = cameraObject();
  auto& water = cam.attach<WaterFilter>();
  Vector2 uv{0.3f, 0.6f};
  Vector2 before = water.displacement(uv);
  EXPECT_LE(before.magnitude(), water.strength * 1.5f);
  world.frames(10);
  Vector2 after = water.displacement(uv);
  EXPECT_GT((after - before).magnitude(), 1e-4f);
  // A pace of 0 stops game time while frames go on, so an effect driven by the frame count would
  // still move here.
  world.pace().open({"paused", 0.f});
  world.frames(10);
  EXPECT_EQ(water.displacement(uv), after) << "frozen while the game is paused";
  water.setEnabled(false);
  EXPECT_EQ(water.displacement(uv), Vector2{});
}

// --- camera shake

TEST_F(CameraEffectsTest, StressShakesTheObjectThenDecaysBackToItsRestPose) {
  SceneObject& rig = world.createObject("rig");
  // A rest pose away from the origin shows that the shake is added to the pose and does not
  // replace it.
  rig.transform().setLocalPosition({1, 2, 3});
  rig.transform().setLocalEulerAngles({10, 20, 0});
  const Quaternion restRotation = rig.transform().localRotation();
  auto& shake = rig.attach<CameraShake>();

  world.frames(5);
  EXPECT_EQ(rig.transform().localPosition(), (Vector3{1, 2, 3})) << "no stress, no shake";

  shake.induceStress(0.3f);
  EXPECT_FLOAT_EQ(shake.stress(), 0.3f);
  world.frame();
  EXPECT_GT(shake.positionOffset().magnitude(), 0.f);
  // The shake grows with the square of the stress: 0.3 gives 0.09.
  EXPECT_LE(shake.positionOffset().magnitude(), shake.maximumTranslationShake * 0.09f * 1.8f);
  float moved = 0;
  for (int i = 0; i < 5; ++i) {
    world.frame();
    moved = std::max(moved, Vector3::distance(rig.transform().localPosition(), {1, 2, 3}));
  }
  EXPECT_GT(moved, 0.f);
  EXPECT_LT(shake.stress(), 0.3f);

  // 0.3 of stress recovers at 1.5 a second: gone after 0.2 s.
  world.frames(12);
  EXPECT_EQ(shake.stress(), 0.f);
  world.frame();
  Vector3 p = rig.transform().localPosition();
  EXPECT_NEAR(p.x, 1.f, 1e-5f);
  EXPECT_NEAR(p.y, 2.f, 1e-5f);
  EXPECT_NEAR(p.z, 3.f, 1e-5f);
  EXPECT_NEAR(Quaternion::angle(rig.transform().localRotation(), restRotation), 0.f, 0.05f);
}

TEST_F(CameraEffectsTest, StressAddsUpToOneAndDisablingTakesTheOffsetOff) {
  SceneObject& rig = world.createObject("rig");
  auto& shake = rig.attach<CameraShake>();
  shake.induceStress(0.7f);
  shake.induceStress(0.7f);
  // 0.7 twice would be 1.4, but stress stops at 1, where its square is 1 as well.
  EXPECT_EQ(shake.stress(), 1.f);
  EXPECT_EQ(shake.shake(), 1.f);
  world.frames(3);
  EXPECT_NE(rig.transform().localPosition(), Vector3::zero());
  // The offset has to go at once, with no frame in between, or a disabled shake would leave the
  // object displaced.
  shake.setEnabled(false);
  EXPECT_EQ(rig.transform().localPosition(), Vector3::zero());
}

TEST_F(CameraEffectsTest, AFollowCameraThatWritesItsPoseKeepsControl) {
  SceneObject& rig = world.createObject("rig");
  auto& shake = rig.attach<CameraShake>();
  shake.induceStress(1.f);
  // Leaves an offset in the pose. Once another writer has replaced that pose, the old offset must
  // not be subtracted from it.
  world.frame();
  rig.transform().setLocalPosition({50, 0, 0});  // a follow camera places the rig between frames
  world.frame();
  EXPECT_NEAR(rig.transform().localPosition().x, 50.f + shake.positionOffset().x, 1e-4f)
      << "the offset goes on top of the new pose, not the old one";
}

TEST_F(CameraEffectsTest, ShakeIsTheSameOnEveryRunAndInducedByName) {
  auto run = [](World& w) {
    SceneObject& rig = w.createObject("rig");
    Component& shake = rig.attach<CameraShake>();
    // Goes through the registry by the operation's name, with the object held as a plain
    // Component, so no CameraShake method is called directly.
    EXPECT_TRUE(w.callOperation(shake, "InduceStress", std::vector<OpArg>{0.3f}));
    std::vector<float> xs;
    for (int i = 0; i < 10; ++i) {
      w.frame();
      xs.push_back(rig.transform().localPosition().x);
    }
    return xs;
  };
  // Differs from the fixture's world in its second setting, 99 against 1, and the ten positions
  // must still match exactly.
  World other(WorldConfig{60, 99, &registry});
  EXPECT_EQ(run(world), run(other));
}

}  // namespace
}  // namespace cd
