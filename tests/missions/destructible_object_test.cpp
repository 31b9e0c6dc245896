/*
 * Checks collectibles that burst into pieces when the player's car drives through them, and what a
 * burst does to the pinata count of hunting mode. The fixture builds a small world holding one
 * HuntingModeManager with its camera shake and complete panel; the tests add collectibles and
 * drivers and move time on by running frames. Entering the trigger starts the burst, the report to
 * the manager and a tidy-up delay of about 5 seconds, after which the flags are clear for another
 * pass. Many waits are chosen to land just before or after that moment, counted from the entry and
 * not from the end of the pass.
 */
#include "missions/destructible_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "missions/hunting_mode_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/physics_components.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "world/vehicle_utilities.h"

namespace cd {
namespace {

class DestructibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.output().addListener([this](const OutputRecord& r) {
      // Other kinds of record are dropped, so `logged` and `logs.back()` see plain log lines and
      // nothing else.
      if (r.kind == OutputKind::Log) logs.push_back(r.text);
    });
    SceneObject& h = world.buildCopy([](World& w) -> SceneObject& {
      SceneObject& o = w.createObject("Hunting");
      auto& hm = o.attach<HuntingModeManager>();
      hm.StressReceiver = &w.createObject("Camera", &o).attach<CameraShake>();
      hm.missionCompletePanal = &w.createObject("CompletePanel", &o);
      // Starts hidden, so that finding it active later proves the tenth pinata opened it.
      hm.missionCompletePanal->setActive(false);
      return o;
    });
    hunting = h.component<HuntingModeManager>();
  }
  // Rounds to whole frames: at 60 frames a second 0.05 s is 3 frames and 5.1 s is 306. Anything
  // under half a frame runs none.
  void seconds(double s) { world.frames(static_cast<uint64_t>(std::llround(s * world.fps()))); }

  // A collectible at `at`: a 3 m trigger with three pieces, each under a slot of its own and, when
  // `rebuildable`, with the template that builds it anew.
  DestructibleObjectManager& collectible(Vector3 at, RewardAction action = RewardAction::Add,
                                         DestructionMode mode = DestructionMode::Deactivate,
                                         bool rebuildable = true) {
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& root = w.createObject(action == RewardAction::Add ? "Pinata" : "Cactus");
      root.transform().setPosition(at);
      auto& zone = root.attach<BoxCollider>();
      zone.isTrigger = true;
      // Reaches 1.5 m from the centre on each side, which is the distance a driver must clear
      // before its next entry counts as a new one.
      zone.size = {3, 3, 3};
      auto& d = root.attach<DestructibleObjectManager>();
      d.rewardAction = action;
      d.destructionMode = mode;
      d.metaExplosion = [](World& ww) -> SceneObject& {
        SceneObject& fx = ww.createObject("Explosion");
        fx.attach<ExplosionEffect>();
        return fx;
      };
      for (int i = 0; i < 3; ++i) {
        SceneObject& slot = w.createObject("Slot" + std::to_string(i), &root);
        // Gives x = -0.4, 0 and 0.4. The pieces are 0.3 m wide, so they stand 0.1 m apart and do
        // not touch.
        slot.transform().setLocalPosition({static_cast<float>(i) * 0.4f - 0.4f, 0, 0});
        // `i` is captured by value because the collectible keeps this template and may run it long
        // after the loop has ended.
        Template build = [i](World& ww) -> SceneObject& {
          SceneObject& piece = ww.createObject("Piece" + std::to_string(i));
          piece.attach<BoxCollider>().size = {0.3f, 0.3f, 0.3f};
          return piece;
        };
        // Spawned at the slot's own world position and under the slot, so the piece's local
        // position is zero. The tidy-up test relies on this when it expects zero again.
        SceneObject& piece = w.spawn(build, slot.transform().position(), Quaternion::identity(), &slot);
        // Without a template the entry gets an empty one, and destroy mode then has nothing to
        // build the piece from.
        d.destructibleObjects.push_back({&piece, true, {}, rebuildable ? build : Template{}});
      }
      return root;
    });
    return *o.component<DestructibleObjectManager>();
  }
  // Something that drives through: a kinematic box with a body, on `layer`, marked or not.
  SceneObject& driver(int layer, bool marked, const std::string& tag = "Untagged") {
    return world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& o = w.createObject("Driver");
      o.setLayer(layer);
      o.setTag(tag);
      // Parked 20 m back: the box is 4.2 m long, so its front is at z = -17.9, well clear of a
      // trigger at the origin.
      o.transform().setPosition({0, 0, -20});
      auto& rb = o.attach<Body>();
      rb.isKinematic = true;
      o.attach<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
      // This component is the marker. A driver needs it as well as the player car layer to set a
      // collectible off.
      if (marked) o.attach<waterEffect>();
      return o;
    });
  }
  SceneObject& playerCar() { return driver(layers::PlayerCar, true); }
  // Into the collectible at `at` and out again.
  void passThrough(SceneObject& d, Vector3 at) {
    // The driver jumps rather than drives. It stays 6 frames inside so that the trigger notices
    // it, then 6 frames outside so that the next pass is a fresh entry. A pass thus uses up 0.2 s
    // of the tidy-up delay, which the waits after it have to take into account.
    d.transform().setPosition(at);
    seconds(0.1);
    d.transform().setPosition(at + Vector3{0, 0, -20});
    seconds(0.1);
  }
  static int bodies(const DestructibleObjectManager& d) {
    int n = 0;
    for (const auto& p : d.destructibleObjects)
      if (p.object && p.object->component<Body>() && !p.object->component<Body>()->destroyRequested()) ++n;
    return n;
  }
  bool logged(const std::string& text) const {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  std::vector<std::string> logs;  // before the world, which still reports while it is torn down
  World world{WorldConfig{60, 1, &gameOperations()}};
  HuntingModeManager* hunting = nullptr;
};

TEST_F(DestructibleTest, OnlyAPlayerCarSetsItOff) {
  struct Case {
    const char* who;
    int layer;
    bool marked;
    const char* tag;
  };
  // Each row fails at least one of the two conditions: the third has the layer without the marker,
  // the second and fourth the marker without the layer, and the first has neither, though it
  // carries the Player tag. They share one collectible, so a burst in one row would also fail the
  // rows after it.
  const Case cases[] = {
      {"on foot", layers::Default, false, "Player"},
      {"the player's motorbike", layers::PlayerBike, true, "Untagged"},
      {"a car without the marker", layers::PlayerCar, false, "Untagged"},
      {"a marked object off the car layer", layers::TorqVehicle, true, "Untagged"},
  };
  DestructibleObjectManager& d = collectible({0, 0, 0});
  seconds(0.1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    SceneObject& who = driver(c.layer, c.marked, c.tag);
    passThrough(who, {0, 0, 0});
    EXPECT_FALSE(d.rewardGiven);
    EXPECT_EQ(hunting->pinata.Count, 0);
    EXPECT_EQ(bodies(d), 0);
    world.destroy(who);
  }
  EXPECT_EQ(world.find("Explosion"), nullptr);
}

TEST_F(DestructibleTest, APinataBurstsIntoFlyingPiecesWithAnExplosionAndAShake) {
  DestructibleObjectManager& d = collectible({5, 0, 5});
  seconds(0.1);
  SceneObject& car = playerCar();
  car.transform().setPosition({5, 0, 5});
  // Moves the car by hand and looks after 3 frames, because a full pass would take 0.2 s and let
  // the shake fade further from its starting value.
  seconds(0.05);
  EXPECT_EQ(hunting->pinata.Count, 1);
  EXPECT_TRUE(d.rewardGiven);
  EXPECT_TRUE(d.deactivationStarted);
  EXPECT_NEAR(hunting->StressReceiver->stress(), 0.3f, 0.1f);  // recovering since the burst
  for (const auto& p : d.destructibleObjects) {
    SCOPED_TRACE(p.object->name());
    EXPECT_EQ(p.object->parent(), nullptr);  // detached, world pose kept
    Body* rb = p.object->component<Body>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->mass, 1.f);
    // `rfind` from position 0 yields 0 just when the name starts with "Slot": the piece still
    // remembers its slot while it has no parent.
    EXPECT_EQ(p.originalParent->name().rfind("Slot", 0), 0u);
  }
  seconds(0.5);
  for (const auto& p : d.destructibleObjects)  // flung: each has left its slot
    EXPECT_GT(Vector3::distance(p.object->transform().position(), p.originalParent->transform().position()), 1.f);
  SceneObject* fx = world.find("Explosion");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->transform().position(), (Vector3{5, 0, 5}));
  seconds(2);
  EXPECT_EQ(world.find("Explosion"), nullptr);  // the effect removes itself
}

TEST_F(DestructibleTest, ASecondPassDuringTheTidyUpDelayDoesNothing) {
  collectible({0, 0, 0});
  seconds(0.1);
  SceneObject& car = playerCar();
  passThrough(car, {0, 0, 0});
  // The second pass comes about 2.7 s after the burst: late enough for the first explosion to be
  // gone, yet well inside the 5 s delay. A second explosion would be at most 0.2 s old at the
  // check and still be found.
  seconds(2.5);
  passThrough(car, {0, 0, 0});
  EXPECT_EQ(hunting->pinata.Count, 1);
  EXPECT_EQ(world.findAll<ExplosionEffect>().size(), 0u);  // the first one is gone; no second
}

TEST_F(DestructibleTest, TheTidyUpPutsThePiecesBackWithoutBodiesAndHidesTheCollectible) {
  DestructibleObjectManager& d = collectible({0, 0, 0});
  seconds(0.1);
  passThrough(playerCar(), {0, 0, 0});
  // With the 0.2 s of the pass this is about 4.7 s after the burst, so the pieces still have their
  // bodies. The next 0.6 s leads to about 5.3 s, past the tidy-up.
  seconds(4.5);
  EXPECT_EQ(bodies(d), 3);
  EXPECT_TRUE(d.sceneObject().active());
  seconds(0.6);
  EXPECT_EQ(bodies(d), 0);
  EXPECT_FALSE(d.sceneObject().active());
  EXPECT_FALSE(d.rewardGiven);
  EXPECT_FALSE(d.deactivationStarted);
  for (const auto& p : d.destructibleObjects) {
    EXPECT_EQ(p.object->parent(), p.originalParent.get());
    EXPECT_EQ(p.object->transform().localPosition(), Vector3::zero());
    EXPECT_EQ(p.object->transform().localRotation(), Quaternion::identity());
  }
  // Re-armed once something activates it again (the pool does): the next pass reports again, and
  // the pieces' colliders are back where their objects are.
  d.sceneObject().setActive(true);
  seconds(0.1);
  Collider* piece = d.destructibleObjects[0].object->component<Collider>();
  EXPECT_NEAR(Vector3::distance(piece->bounds().center(), piece->transform().position()), 0, 1e-3);
  passThrough(playerCar(), {0, 0, 0});
  EXPECT_EQ(hunting->pinata.Count, 2);
}

TEST_F(DestructibleTest, DestroyModeBuildsThePiecesAnewInPlaceAndStaysArmed) {
  DestructibleObjectManager& d = collectible({0, 0, 0}, RewardAction::Add, DestructionMode::Destroy);
  seconds(0.1);
  std::vector<SceneObject*> before;
  // Kept as bare addresses to compare with later. The pieces are destroyed at the tidy-up, so
  // these pointers must not be followed after it.
  for (const auto& p : d.destructibleObjects) before.push_back(p.object.get());
  SceneObject& car = playerCar();
  passThrough(car, {0, 0, 0});
  seconds(5.1);
  EXPECT_EQ(bodies(d), 0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const DestructibleObjectData& p = d.destructibleObjects[i];
    SCOPED_TRACE(i);
    ASSERT_TRUE(p.object);
    EXPECT_NE(p.object.get(), before[i]);  // the flung piece is gone; a new one stands in its place
    EXPECT_EQ(p.object->name(), "Piece" + std::to_string(i));
    EXPECT_EQ(p.object->parent(), p.originalParent.get());
    EXPECT_TRUE(p.object->activeInScene());
    EXPECT_NEAR(Vector3::distance(p.object->transform().position(), p.originalParent->transform().position()), 0, 1e-4);
  }
  EXPECT_TRUE(d.sceneObject().activeInScene());
  EXPECT_FALSE(d.rewardGiven);
  // Whole again, it reports again, and bursts again.
  passThrough(car, {0, 0, 0});
  EXPECT_EQ(hunting->pinata.Count, 2);
  EXPECT_EQ(bodies(d), 3);
  seconds(5.1);
  EXPECT_FALSE(d.deactivationStarted);
}

TEST_F(DestructibleTest, ACollectibleWithNoPieceLeftToSeeCountsForNothing) {
  DestructibleObjectManager& d = collectible({0, 0, 0}, RewardAction::Subtract, DestructionMode::Destroy, false);
  // Starts above zero because a cactus at zero takes nothing: the first pass must show 3 become 2
  // before the second can show that 2 stays.
  hunting->pinata.Count = 3;
  seconds(0.1);
  SceneObject& car = playerCar();
  passThrough(car, {0, 0, 0});
  seconds(5.1);
  for (const auto& p : d.destructibleObjects) EXPECT_FALSE(p.object);
  EXPECT_EQ(hunting->pinata.Count, 2);
  // An empty spot: nothing to avoid, so nothing to lose, and nothing bursts.
  passThrough(car, {0, 0, 0});
  EXPECT_EQ(hunting->pinata.Count, 2);
  EXPECT_FALSE(d.rewardGiven);
  EXPECT_FALSE(d.deactivationStarted);
  EXPECT_EQ(world.findAll<ExplosionEffect>().size(), 0u);
}

// The run ends (its objects hidden) inside the tidy-up delay: the routine goes with the
// deactivation, and the tidy-up is done at once.
TEST_F(DestructibleTest, HiddenWithinTheTidyUpDelayItComesBackWholeAndArmed) {
  for (DestructionMode mode : {DestructionMode::Deactivate, DestructionMode::Destroy}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // The manager outlives each round of the loop, so its count has to be reset for the final
    // check of 2 to hold in both modes.
    hunting->pinata.Count = 0;
    SceneObject& run = world.createObject("Run");
    DestructibleObjectManager& d = collectible({0, 0, 0}, RewardAction::Add, mode);
    d.transform().setParent(&run.transform(), true);
    seconds(0.1);
    SceneObject& car = playerCar();
    passThrough(car, {0, 0, 0});
    seconds(2);
    // Hides the parent about 2.2 s into the delay. No frame runs before the next three checks, so
    // they pass only if the tidy-up happens within this call.
    run.setActive(false);
    EXPECT_FALSE(d.rewardGiven);
    EXPECT_FALSE(d.deactivationStarted);
    EXPECT_EQ(bodies(d), 0);
    seconds(0.1);
    for (const auto& p : d.destructibleObjects) {
      ASSERT_TRUE(p.object);
      EXPECT_EQ(p.object->parent(), p.originalParent.get());  // none left loose at the world's origin
      EXPECT_FALSE(p.object->activeInScene());
    }
    run.setActive(true);
    seconds(0.1);
    for (const auto& p : d.destructibleObjects)
      EXPECT_NEAR(Vector3::distance(p.object->transform().position(), p.originalParent->transform().position()), 0,
                  1e-4);
    passThrough(car, {0, 0, 0});
    EXPECT_EQ(hunting->pinata.Count, 2);
    // Clears the spot for the next mode; a collectible left at the origin would be hit by the next
    // car and counted too.
    world.destroy(run);
    world.destroy(car);
    seconds(0.1);
  }
}

TEST_F(DestructibleTest, APieceThatHadABodyIsNotPushedButLosesItAtTheTidyUp) {
  DestructibleObjectManager& d = collectible({0, 0, 0});
  SceneObject& heavy = *d.destructibleObjects[1].object;
  // Kinematic, so gravity does not pull it down and it can be expected at its old position after
  // the pass.
  heavy.attach<Body>().setKinematic(true);
  seconds(0.1);
  Vector3 before = heavy.transform().position();
  passThrough(playerCar(), {0, 0, 0});
  EXPECT_EQ(heavy.parent(), d.destructibleObjects[1].originalParent.get());  // not detached
  EXPECT_NEAR(Vector3::distance(heavy.transform().position(), before), 0, 1e-4);
  seconds(5.1);
  EXPECT_EQ(heavy.component<Body>(), nullptr);
}

TEST_F(DestructibleTest, TheTenthPinataCompletesHuntingMode) {
  // Set by hand, since no run is started in this world. Beginning at 9 makes a single smash the
  // tenth.
  hunting->inHuntingMode = true;
  hunting->pinata.Count = 9;
  collectible({0, 0, 0});
  seconds(0.1);
  passThrough(playerCar(), {0, 0, 0});
  EXPECT_EQ(hunting->pinata.Count, 10);
  EXPECT_FALSE(hunting->inHuntingMode);
  EXPECT_TRUE(hunting->missionCompletePanal->active());
}

// The count goes 2, 1, 0 and stays 0. The collectibles stand 30 m apart, so backing out 20 m from
// one leaves the car at z = 10 or 40, outside its neighbours' triggers. The last check comes about
// 0.6 s after the first burst, so all pieces still have their bodies.
TEST_F(DestructibleTest, ACactusCostsAPinataAndAtZeroStillBursts) {
  hunting->pinata.Count = 2;
  DestructibleObjectManager& first = collectible({0, 0, 0}, RewardAction::Subtract);
  DestructibleObjectManager& second = collectible({0, 0, 30}, RewardAction::Subtract);
  DestructibleObjectManager& third = collectible({0, 0, 60}, RewardAction::Subtract);
  seconds(0.1);
  SceneObject& car = playerCar();
  passThrough(car, {0, 0, 0});
  passThrough(car, {0, 0, 30});
  passThrough(car, {0, 0, 60});
  EXPECT_EQ(hunting->pinata.Count, 0);
  EXPECT_EQ(hunting->cactus.Count, 0);
  for (DestructibleObjectManager* d : {&first, &second, &third}) EXPECT_EQ(bodies(*d), 3);
}

TEST_F(DestructibleTest, WithDebugEveryStepIsLoggedAndAMissingExplosionIsNamed) {
  DestructibleObjectManager& d = collectible({0, 0, 0}, RewardAction::Subtract);
  d.enableDebug = true;
  d.reward = 250;
  d.metaExplosion = nullptr;
  seconds(0.1);
  passThrough(playerCar(), {0, 0, 0});
  // The removal and re-parenting lines come from the tidy-up, so they need this wait; the reward,
  // force and explosion lines are written at the burst.
  seconds(5.1);
  EXPECT_TRUE(logged("Reward of 250 coins subtracted."));
  EXPECT_TRUE(logged("Rigid body added to Piece0 with force ("));
  EXPECT_TRUE(logged("Rigid body removed from Piece2."));
  EXPECT_TRUE(logged("Piece1 re-parented to its original parent."));
  EXPECT_TRUE(logged("explosion template of Cactus is not assigned"));
  EXPECT_EQ(hunting->StressReceiver->stress(), 0.f);
}

TEST_F(DestructibleTest, PositionAndAlignToGroundSetsAnObjectOnASlope) {
  world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& slope = w.createObject("Slope");
    slope.setLayer(layers::Ground);
    slope.transform().setRotation(Quaternion::euler(0, 0, 20));
    slope.attach<BoxCollider>().size = {40, 1, 40};
    return slope;
  });
  DestructibleObjectManager& d = collectible({0, 0, 30});
  // Takes a bit mask of layers, not a layer number, hence the conversion.
  d.groundLayer = layers::mask(layers::Ground);
  d.enableDebug = true;
  SceneObject& crate = world.createObject("Crate");
  crate.transform().setPosition({0, 5, 0});
  seconds(0.1);
  d.PositionAndAlignToGround(crate);
  // The slab is 1 m thick and centred on the origin, so its top is 0.5 m away along the tilted
  // normal. Straight up at x = 0 that becomes 0.5 / cos 20°, about 0.532.
  EXPECT_NEAR(crate.transform().position().y, 0.5f / std::cos(20 * kDeg2Rad), 1e-3);
  EXPECT_NEAR(Vector3::angle(crate.transform().up(), Quaternion::euler(0, 0, 20) * Vector3::up()), 0, 0.1f);
  EXPECT_NE(logs.back().find("Crate moved to ground at position ("), std::string::npos) << logs.back();
  SceneObject& lost = world.createObject("Lost");
  // Far beyond the 40 m slab, so there is no ground below and the object must stay exactly where
  // it was.
  lost.transform().setPosition({500, 0, 500});
  d.PositionAndAlignToGround(lost);
  EXPECT_EQ(lost.transform().position(), (Vector3{500, 0, 500}));
  EXPECT_EQ(logs.back(), "Lost did not find ground beneath. It remains in its original position.");
}

}  // namespace
}  // namespace cd
