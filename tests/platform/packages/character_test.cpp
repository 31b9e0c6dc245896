/*
 * Runs the character package in a simulated world and checks walking, jumping, the camera,
 * equipping and shooting by their visible results. Each test gets a fresh fixture with flat
 * ground, builds a character from a blueprint, sets inputs or calls methods, steps frames and
 * reads the state back. The components work on one character: the controller turns its input by
 * the camera's heading, and the shooter fires what the item manager has made ready. Movement,
 * camera easing and weapon draws need stepped frames, while a check with no step before it demands
 * an immediate effect.
 */
#include "platform/packages/character.h"

#include <gtest/gtest.h>

#include "platform/packages/character_ai.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {
namespace {

class CharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneObject& g = world.createObject("ground");
    // The box is 1 high and centred at y = -0.5, so its top lies at y = 0 and a character's y can
    // be read as its height above the ground.
    g.transform().setPosition({0, -0.5f, 0});
    g.attach<BoxCollider>().size = {200, 1, 200};
  }
  // The default spot is 0.05 above the ground, so a test that needs a grounded character must
  // first run some frames. The world owns the object; callers only hold a reference.
  SceneObject& character(Vector3 at = {0, 0.05f, 0}, std::vector<InventoryItem> items = {}) {
    CharacterBlueprint bp;
    bp.position = at;
    bp.items = std::move(items);
    SceneObject& c = buildCharacter(world, bp);
    return c;
  }
  ThirdPersonController& controller(SceneObject& c) { return *c.component<ThirdPersonController>(); }
  // Adding 0.5 before the cast rounds to the nearest frame instead of cutting off. At 50 frames a
  // second, 0.3 s gives 15 frames even if the float product falls just short of 15.
  void seconds(float s) { world.frames(static_cast<uint64_t>(s * static_cast<float>(world.fps()) + 0.5f)); }

  // There is no operation registry here, so the test that calls operations by name builds a world
  // of its own.
  World world{WorldConfig{50, 1, nullptr}};
};

TEST_F(CharacterTest, BuiltTreeIsTaggedPlayerWithItsPartsAndCamera) {
  SceneObject& c = character();
  EXPECT_EQ(c.tag(), "Player");
  auto* rb = c.component<Body>();
  ASSERT_NE(rb, nullptr);
  // Tilting is locked so that physics cannot topple the capsule, while yaw stays free because the
  // character has to turn towards its heading.
  EXPECT_TRUE(rb->constraints->rotationX);
  EXPECT_TRUE(rb->constraints->rotationZ);
  EXPECT_FALSE(rb->constraints->rotationY);
  EXPECT_NE(c.component<CapsuleCollider>(), nullptr);
  EXPECT_NE(c.component<HealthController>(), nullptr);
  EXPECT_NE(c.component<ItemManager>(), nullptr);
  EXPECT_NE(c.component<ShooterManager>(), nullptr);
  ThirdPersonCamera* cam = controller(c).camera.get();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->target.get(), &c);
  EXPECT_EQ(cam->sceneObject().parent(), nullptr);  // its own rig, switched apart from the character
  EXPECT_NE(cam->component<Camera>(), nullptr);
}

TEST_F(CharacterTest, WalksForwardWithInputAndStopsWithout) {
  SceneObject& c = character();
  auto& ctl = controller(c);
  seconds(0.5f);  // settle on the ground
  ASSERT_TRUE(ctl.isGrounded());
  float z0 = c.transform().position().z;

  ctl.input = {0, 1};
  seconds(2);
  float z1 = c.transform().position().z;
  // Running speed 4 for about 2 s, less the short speed-up.
  EXPECT_GT(z1 - z0, 6.5f);
  EXPECT_LT(z1 - z0, 8.5f);
  EXPECT_NEAR(ctl.horizontalSpeed(), ctl.moveSpeed.runningSpeed, 0.3f);
  // The camera has not been turned, so forward is +z. Drift along x would mean that the input was
  // rotated by a wrong heading.
  EXPECT_NEAR(std::fabs(c.transform().position().x), 0.f, 0.05f);
  EXPECT_GT(Vector3::dot(ctl.forward(), Vector3::forward()), 0.99f);
  EXPECT_TRUE(ctl.isGrounded());

  ctl.input = {0, 0};
  // The half second is for slowing down. Only then is z2 taken, so the next check is about
  // creeping while at rest and not about stopping distance.
  seconds(0.5f);
  float z2 = c.transform().position().z;
  seconds(1);
  EXPECT_NEAR(c.transform().position().z, z2, 0.02f);
  EXPECT_LT(ctl.horizontalSpeed(), 0.05f);
}

TEST_F(CharacterTest, InputFollowsTheCameraHeadingAndSprintIsFaster) {
  SceneObject& c = character();
  auto& ctl = controller(c);
  ctl.camera->setYaw(90);  // camera looks along +x
  seconds(0.5f);
  ctl.input = {0, 1};
  ctl.sprintInput = true;
  seconds(1.5f);
  EXPECT_TRUE(ctl.isSprinting());
  EXPECT_NEAR(ctl.horizontalSpeed(), ctl.moveSpeed.sprintSpeed, 0.3f);
  // At the running speed of 4, 1.5 s covers at most 6 units, so getting past 6 takes the higher
  // sprint speed.
  EXPECT_GT(c.transform().position().x, 6.f);
  EXPECT_NEAR(c.transform().position().z, 0.f, 0.1f);
  EXPECT_GT(Vector3::dot(ctl.forward(), Vector3::right()), 0.99f);  // faces where it goes
}

TEST_F(CharacterTest, TheHudStickWalksItAsTheCameraLooksAndPutAwayLeavesItStanding) {
  SceneObject& c = character();
  auto& ctl = controller(c);
  ctl.camera->setYaw(-90);  // camera looks along -x
  Vector2 stick{0, 1};
  SceneObject& hud = world.createObject("hud");
  auto& controls = hud.attach<ThirdPersonControls>();
  // The stick is captured by reference, so assigning to the local variable later changes what the
  // controls read on the following frames.
  controls.joystick = [&] { return stick; };
  controls.character = &ctl;
  seconds(2);
  EXPECT_LT(c.transform().position().x, -5.f);
  EXPECT_NEAR(c.transform().position().z, 0.f, 0.1f);
  stick = {1, 0};  // to the camera's right: +z
  float z0 = c.transform().position().z;
  seconds(1);
  EXPECT_GT(c.transform().position().z, z0 + 2.5f);
  hud.setActive(false);
  // No frame runs before this check: deactivating the HUD must itself clear the input, or the last
  // stick value would keep the character walking.
  EXPECT_EQ(ctl.input, (Vector2{}));
  seconds(0.5f);
  EXPECT_LT(ctl.horizontalSpeed(), 0.05f);
}

TEST_F(CharacterTest, FreeMovementTurnsTheCharacterWithTheCamera) {
  SceneObject& c = character();
  auto& ctl = controller(c);
  // No input is set at first, so the turn can only come from the camera's heading. Once the flag
  // is off, the facing follows the direction of movement again.
  ctl.freeMovement = true;
  ctl.camera->setYaw(180);
  seconds(0.5f);
  EXPECT_GT(Vector3::dot(ctl.forward(), Vector3::back()), 0.99f);
  ctl.freeMovement = false;
  ctl.input = {1, 0};  // to the camera's right: world -x
  seconds(0.5f);
  EXPECT_GT(Vector3::dot(ctl.forward(), Vector3::left()), 0.99f);
}

TEST_F(CharacterTest, GroundedOnTheGroundNotInTheAirAndJumpLeavesAndLands) {
  SceneObject& c = character({0, 5, 0});
  auto& ctl = controller(c);
  // Two frames let the ground check run but are far too few to fall 5 units.
  world.frames(2);
  EXPECT_FALSE(ctl.isGrounded());  // falling from 5 units up
  seconds(1.5f);
  EXPECT_TRUE(ctl.isGrounded());

  ctl.jump();
  world.frames(5);
  EXPECT_FALSE(ctl.isGrounded());
  EXPECT_TRUE(ctl.isJumping());
  EXPECT_GT(c.transform().position().y, 0.3f);
  // The ground is at y = 0, so the highest y seen can be compared with jumpHeight directly. The 60
  // frames, 1.2 s at 50 a second, must also cover the landing checked below.
  float peak = 0;
  for (int i = 0; i < 60; ++i) {
    world.frame();
    peak = std::max(peak, c.transform().position().y);
  }
  EXPECT_NEAR(peak, ctl.jumpHeight, 0.2f);
  EXPECT_TRUE(ctl.isGrounded());
  EXPECT_FALSE(ctl.isJumping());

  // A jump asked for in the air is dropped, not kept for the landing.
  c.transform().setPosition({0, 4, 0});
  // These frames run at the new height first, so that the jump is asked for by a character already
  // in the air.
  world.frames(2);
  ctl.jump();
  seconds(1.5f);
  world.frames(5);
  EXPECT_TRUE(ctl.isGrounded());
  EXPECT_LT(c.transform().position().y, 0.1f);
}

TEST_F(CharacterTest, PlacedWhileItsRigIsOffItStandsAtTheNewSpotWhenBackOn) {
  SceneObject& c = character();
  auto& ctl = controller(c);
  // The rig is not a child of the character, so switching the character off does not reach it. The
  // test has to switch both off and on.
  SceneObject& rig = ctl.camera->sceneObject();
  seconds(0.5f);
  c.setActive(false);
  rig.setActive(false);
  seconds(1);
  c.transform().setPositionAndRotation({30, 0.05f, -20}, Quaternion::yaw(45));
  c.setActive(true);
  rig.setActive(true);
  seconds(1);
  EXPECT_NEAR(Vector3::distance(c.transform().position(), {30, 0, -20}), 0.f, 0.1f);
  EXPECT_TRUE(ctl.isGrounded());
  // The old and new spots are about 36 units apart (30 along x, 20 along z), so a distance under 5
  // shows that the camera has caught up with the move.
  EXPECT_LT(Vector3::distance(rig.transform().position(), c.transform().position()), 5.f);
  ctl.input = {0, 1};
  seconds(1);
  EXPECT_GT(ctl.horizontalSpeed(), 3.5f);
}

TEST_F(CharacterTest, CameraStatesSwitchByNameAndUnknownNamesKeepTheState) {
  SceneObject& c = character();
  ThirdPersonCamera& cam = *controller(c).camera;
  world.frame();
  EXPECT_EQ(cam.currentStateName(), "Default");
  float before = cam.distance();
  // The state name changes at once, but distance and field of view are given two seconds to reach
  // the new state's values.
  EXPECT_TRUE(cam.changeState("FastRun"));
  EXPECT_EQ(cam.currentStateName(), "FastRun");
  seconds(2);
  EXPECT_NEAR(cam.distance(), 4.5f, 0.01f);
  EXPECT_GT(cam.distance(), before);
  EXPECT_NEAR(cam.component<Camera>()->fieldOfView(), 75.f, 0.05f);
  // It follows the character from behind and above.
  Vector3 rel = cam.transform().position() - c.transform().position();
  // The character still faces +z, so a negative z offset is behind it.
  EXPECT_LT(rel.z, -4.f);
  EXPECT_GT(rel.y, 1.f);

  EXPECT_FALSE(cam.changeState("NoSuchState"));
  EXPECT_EQ(cam.currentStateName(), "FastRun");
  EXPECT_TRUE(cam.changeState("SuperPunch"));
  EXPECT_EQ(cam.currentStateName(), "SuperPunch");
  cam.resetState();
  EXPECT_EQ(cam.currentStateName(), "Default");
}

TEST_F(CharacterTest, CameraComesInFrontOfAWallBehindTheCharacter) {
  SceneObject& c = character();
  SceneObject& wall = world.createObject("wall");
  // With a thickness of 0.2 the wall spans z from -1.6 to -1.4, so a camera beyond -1.4 is on the
  // character's side of it.
  wall.transform().setPosition({0, 1.5f, -1.5f});
  wall.attach<BoxCollider>().size = {10, 3, 0.2f};
  seconds(0.5f);
  ThirdPersonCamera& cam = *controller(c).camera;
  EXPECT_GT(cam.transform().position().z, -1.4f);
}

// The damage of 40 is what the shooter test's health values rest on. A test that fires after a
// drawn equip must wait longer than equipTime.
InventoryItem gun(int id, float equipTime = 0.5f) {
  InventoryItem i;
  i.id = id;
  i.name = "gun" + std::to_string(id);
  i.equipTime = equipTime;
  i.damage = 40;
  return i;
}

TEST_F(CharacterTest, EquipIntoAreaZeroWithAnimationAndUnequipAtOnce) {
  SceneObject& c = character();
  auto& items = *c.component<ItemManager>();
  SceneObject& held = world.createObject("heldGun", &c);
  held.setActive(false);
  InventoryItem g = gun(3);
  g.heldObject = &held;
  std::vector<std::string> events;
  items.onEquipItem = [&](int area, const InventoryItem& i) { events.push_back("equip " + std::to_string(area) + " " + i.name); };
  items.onUnequipItem = [&](int area, const InventoryItem& i) { events.push_back("unequip " + std::to_string(area) + " " + i.name); };
  world.frame();

  // With the last argument false the draw is played, which takes the gun's 0.5 s. The item counts
  // as equipped straight away, but it is not ready and its held object stays off until the draw
  // ends.
  items.equipItemToEquipArea(0, 0, g, false, false);
  ASSERT_NE(items.equippedItem(0), nullptr);
  EXPECT_EQ(items.equippedItem(0)->id, 3);
  EXPECT_TRUE(items.isEquipping(0));
  EXPECT_FALSE(items.isReady(0));
  EXPECT_FALSE(held.active());
  ASSERT_EQ(items.items.size(), 1u);  // now carried
  seconds(0.6f);
  EXPECT_TRUE(items.isReady(0));
  EXPECT_TRUE(held.active());
  EXPECT_EQ(items.slotItem(0, 0)->id, 3);

  items.unequipItemOfEquipArea(0, true);
  EXPECT_EQ(items.equippedItem(0), nullptr);
  EXPECT_FALSE(held.active());
  EXPECT_EQ(events, (std::vector<std::string>{"equip 0 gun3", "unequip 0 gun3"}));
  items.unequipItemOfEquipArea(0, true);  // nothing held: nothing happens
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(CharacterTest, EquippingAnotherItemReplacesTheHeldOneAndUnequipDuringTheDrawCancelsIt) {
  SceneObject& c = character({0, 0.05f, 0}, {gun(1), gun(2)});
  auto& items = *c.component<ItemManager>();
  std::vector<std::string> events;
  items.onEquipItem = [&](int, const InventoryItem& i) { events.push_back("+" + i.name); };
  items.onUnequipItem = [&](int, const InventoryItem& i) { events.push_back("-" + i.name); };
  world.frame();
  items.equipInventoryItem(0);
  seconds(1);
  items.equipInventoryItem(1);
  EXPECT_EQ(items.equippedItem(0)->id, 2);
  items.unequipItemOfEquipArea(0, true);  // before gun2's draw finished
  seconds(1);
  EXPECT_EQ(items.equippedItem(0), nullptr);
  // The equip event comes when a draw finishes, not when it starts, so gun2 never gets a "+". It
  // was already the equipped item, though, so cancelling its draw still reports "-gun2".
  EXPECT_EQ(events, (std::vector<std::string>{"+gun1", "-gun1", "-gun2"}));

  // An item picked up on the way goes to its slot but does not replace what is in hand.
  items.equipItemToEquipArea(0, 0, gun(1), false, true);
  // The fourth argument, true here, is what leaves gun1 in hand. The same call with false would
  // make the new item the equipped one, as in the line above.
  items.equipItemToEquipArea(0, 1, gun(5), true, true);
  EXPECT_EQ(items.equippedItem(0)->id, 1);
  EXPECT_EQ(items.slotItem(0, 1)->id, 5);
  items.equipItemToEquipArea(7, 0, gun(1));  // no such area: a warning, nothing else
  EXPECT_EQ(items.equippedItem(0)->id, 1);
}

TEST_F(CharacterTest, ShooterFiresOnlyWithAReadyGunAndDamagesWhatItHits) {
  SceneObject& c = character();
  auto& shooter = *c.component<ShooterManager>();
  auto& items = *c.component<ItemManager>();
  SceneObject& target = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& t = w.createObject("target");
    t.transform().setPosition({0, 1.5f, 10});
    t.attach<BoxCollider>().size = {2, 2, 1};
    t.attach<HealthController>().maxHealth = 100;
    return t;
  });
  controller(c).camera.reset();  // aim along the character's forward
  world.frames(2);

  EXPECT_FALSE(shooter.fire());  // empty-handed
  items.equipItemToEquipArea(0, 0, gun(1), false, false);
  EXPECT_FALSE(shooter.fire());  // still drawing
  seconds(0.6f);
  EXPECT_TRUE(shooter.fire());
  EXPECT_EQ(shooter.lastHit().get(), &target);
  // The shot is resolved inside fire(), so no frame is needed before reading the result: 100 - 40
  // = 60, and the second hit below leaves 20.
  EXPECT_EQ(target.component<HealthController>()->currentHealth(), 60);
  EXPECT_FALSE(shooter.fire());  // within the fire interval
  seconds(0.3f);
  EXPECT_TRUE(shooter.fire());
  EXPECT_EQ(target.component<HealthController>()->currentHealth(), 20);

  EXPECT_FALSE(shooter.isAiming());
  shooter.setAlwaysAiming(true);
  EXPECT_TRUE(shooter.isAiming());
}

TEST_F(CharacterTest, ShotsGoWhereTheCameraLooks) {
  SceneObject& c = character();
  auto& items = *c.component<ItemManager>();
  auto& shooter = *c.component<ShooterManager>();
  ThirdPersonCamera& cam = *controller(c).camera;
  SceneObject& target = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& t = w.createObject("target");
    t.transform().setPosition({0, 1.5f, 10});
    t.attach<BoxCollider>().size = {2, 2, 1};
    t.attach<HealthController>();
    return t;
  });
  items.equipItemToEquipArea(0, 0, gun(1), false, true);
  // A level pitch keeps the shot from passing over or under the target, which spans y from 0.5 to
  // 2.5.
  cam.setPitch(0);
  cam.setYaw(90);  // looking away along +x
  world.frames(2);
  EXPECT_TRUE(shooter.fire());
  // A miss still counts as a shot: fire() returned true, lastHit is empty, and the total of 2 at
  // the end includes it.
  EXPECT_FALSE(shooter.lastHit());
  cam.setYaw(0);
  // The wait gets past the fire interval and also gives the camera frames to come round to the new
  // yaw.
  seconds(0.3f);
  EXPECT_TRUE(shooter.fire());
  EXPECT_EQ(shooter.lastHit().get(), &target);
  EXPECT_EQ(shooter.shotsFired(), 2);
}

TEST_F(CharacterTest, OperationsAreCallableByName) {
  // The registry is declared before the world that points to it, so it is destroyed after that
  // world.
  OperationRegistry ops;
  registerCharacterPackageOperations(ops);
  World w{WorldConfig{50, 1, &ops}};
  SceneObject& g = w.createObject("ground");
  g.transform().setPosition({0, -0.5f, 0});
  g.attach<BoxCollider>().size = {50, 1, 50};
  CharacterBlueprint bp;
  // An equip time of 0 makes the gun ready within the equip call, which is why isReady is checked
  // below without running a frame.
  bp.items = {gun(1, 0)};
  SceneObject& c = buildCharacter(w, bp);
  w.frames(20);
  auto& ctl = *c.component<ThirdPersonController>();
  ASSERT_TRUE(ctl.isGrounded());
  EXPECT_TRUE(w.callOperation(ctl, "jump"));
  w.frames(5);
  EXPECT_FALSE(ctl.isGrounded());
  EXPECT_TRUE(w.callOperation(*ctl.camera, "changeState", std::vector<OpArg>{std::string("FastRun")}));
  EXPECT_EQ(ctl.camera->currentStateName(), "FastRun");
  auto& items = *c.component<ItemManager>();
  EXPECT_TRUE(w.callOperation(items, "equipInventoryItem", std::vector<OpArg>{0}));
  EXPECT_TRUE(items.isReady(0));
  EXPECT_TRUE(w.callOperation(items, "unequipArea0"));
  EXPECT_EQ(items.equippedItem(0), nullptr);
}

}  // namespace
}  // namespace cd
