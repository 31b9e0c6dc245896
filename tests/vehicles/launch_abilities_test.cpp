// The ramp, the spring jump and the backflip in the gameplay scene, and the magnet on its own.
#include "vehicles/launch_abilities.h"

#include <gtest/gtest.h>

#include <memory>

#include "ads/ads_package_handler.h"
#include "platform/packages/character.h"
#include "vehicle_fixture.h"
#include "vehicles/vehicle_hud.h"

namespace cd::testing {
namespace {

// Presses the ramp, spring-jump and backflip buttons in the gameplay scene, and tries the magnet
// in a small world of its own. The ramp and the spring jump share a pattern: a press uses up one
// of a limited number, updates the count label and switches the button off for a cooldown. A press
// with none left does no jump but asks for an ad, which restores the count if the ad facade
// exists. The backflip tests follow the animation flag and the camera state, and the magnet tests
// read a crate's velocity and tilt.
class LaunchTest : public VehicleRun {
 protected:
  JumpPlatformManager& ramp() { return the<JumpPlatformManager>(); }
  SpringJumper& spring() { return the<SpringJumper>(); }
  std::string ramps() { return text("HUD/CarCanvas/RampBtn/Count"); }
  std::string jumps() { return text("HUD/CarCanvas/SpringJumpBtn/Count"); }
  void wallAhead(float metres) {
    const Transform& t = car()->transform();
    SceneObject& wall = world->createObject("Wall");
    // The wall is 1 m thick, so its centre goes half a metre further: for 5.5 the centre is at 6
    // and the near face at 5.5.
    wall.transform().setPositionAndRotation(t.position() + t.forward() * (metres + 0.5f), t.rotation());
    wall.attach<BoxCollider>().size = {10, 4, 1};
    // Lets the physics step with the new collider before a button looks for it.
    play(0.05);
  }
  void noAdFacade() {
    world->destroy(*world->findFirst<AdsPackageHandler>());
    play(0.05);
  }
};

TEST_F(LaunchTest, ThreeRampsThenTheRefusedPressRestoresTheAllowance) {
  startDriving();
  place({40, 1.2f, -20});
  EXPECT_EQ(ramps(), "Jumps: 3");
  for (const char* left : {"2", "1", "AD"}) {
    const Transform& t = car()->transform();
    // Worked out before the press, from where the car stands: the ramp belongs 5 m along its
    // forward axis.
    Vector3 expected = t.position() + t.forward() * 5;
    ASSERT_TRUE(press("HUD/CarCanvas/RampBtn"));
    EXPECT_TRUE(shown("JumpRamp"));
    EXPECT_NEAR(Vector3::distance(object("JumpRamp").transform().position(), expected), 0, 1e-3);
    EXPECT_EQ(ramps(), left);
    // press() returns false while the button is not interactable, which shows that the cooldown
    // has begun.
    EXPECT_FALSE(press("HUD/CarCanvas/RampBtn"));
    // Just past the cooldown, so that the next round finds the button on again.
    play(3.05);
  }
  EXPECT_EQ(events("Ramp_Button_Pressed"), 3);
  ASSERT_TRUE(press("HUD/CarCanvas/RampBtn"));
  EXPECT_EQ(text("HUD/CarCanvas/RampWarning"), "No more jumps available!");
  // The refused press restores the count at once, but the button stays off until the warning has
  // gone.
  EXPECT_EQ(ramps(), "3");
  EXPECT_EQ(events("Ramp_Regain_By_Ad"), 1);
  EXPECT_EQ(world->prefs().getInt("adShowMore", 0), 5);
  EXPECT_FALSE(ramp().jumpButton->interactable());
  play(5.05);  // the interstitial of the press holds the game for its three seconds
  EXPECT_FALSE(shown("HUD/CarCanvas/RampWarning"));
  play(1);
  EXPECT_TRUE(ramp().jumpButton->interactable());
}

TEST_F(LaunchTest, ARampWithAWallSixMetresAheadIsRefusedAndChangesNothing) {
  struct Case {
    float wall;
    bool placed;
  } cases[] = {{5.5f, false}, {7, true}};
  for (const Case& c : cases) {
    records.clear();
    startDriving();
    place({40, 1.2f, -20});
    wallAhead(c.wall);
    ASSERT_TRUE(press("HUD/CarCanvas/RampBtn"));
    EXPECT_EQ(shown("JumpRamp"), c.placed) << c.wall;
    EXPECT_EQ(ramp().jumpCounter, c.placed ? 2 : 3);
    // A refusal costs no jump and starts no cooldown, so the player can try again straight away.
    EXPECT_EQ(ramp().jumpButton->interactable(), !c.placed);
    EXPECT_EQ(shown("HUD/CarCanvas/RampWarning"), !c.placed);
  }
  // Read after the loop, so it belongs to the last case, where the ramp was placed.
  EXPECT_EQ(text("HUD/CarCanvas/RampWarning"), "");
}

TEST_F(LaunchTest, WithoutAnAdFacadeTheRampsStayUsedUpAndEachPressIsRefused) {
  startDriving();
  noAdFacade();
  // Skips the three placements and goes straight to the used-up state.
  ramp().jumpCounter = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(press("HUD/CarCanvas/RampBtn"));
    EXPECT_EQ(ramps(), "AD");
    play(3.05);
  }
  // The event counts requests, not restored jumps: both refused presses are logged although the
  // count stays used up.
  EXPECT_EQ(events("Ramp_Regain_By_Ad"), 2);
}

TEST_F(LaunchTest, FiveSpringJumpsThenTheSixthPressAsksForTheAd) {
  startDriving();
  EXPECT_EQ(jumps(), "5");
  for (int i = 0; i < 5; ++i) {
    float vy = car()->rigid()->velocity().y;
    ASSERT_TRUE(press("HUD/CarCanvas/SpringJumpBtn")) << i;
    // The jump is an impulse, so the upward speed changes by force over mass. Comparing with the
    // speed just before leaves out whatever motion the car already had.
    EXPECT_NEAR(car()->rigid()->velocity().y - vy, spring().jumpForce / car()->rigid()->mass, 0.05f);
    EXPECT_EQ(jumps(), i == 4 ? "AD" : std::to_string(4 - i));
    play(1);
    EXPECT_FALSE(press("HUD/CarCanvas/SpringJumpBtn"));  // cooling down
    // With the second above this makes 3.05 s, enough for the button to come back.
    play(2.05);
  }
  EXPECT_EQ(events("SpringJump_Button_Pressed"), 5);
  float vy = car()->rigid()->velocity().y;
  ASSERT_TRUE(press("HUD/CarCanvas/SpringJumpBtn"));
  EXPECT_NEAR(car()->rigid()->velocity().y, vy, 0.05f);
  // The sixth press logs the regain event instead of a jump, and unlike the ramp button this one
  // is usable again at once.
  EXPECT_EQ(events("SpringJump_Button_Pressed"), 5);
  EXPECT_EQ(events("SpringJump_Regain_ByAd"), 1);
  EXPECT_EQ(world->prefs().getInt("adShowMore", 0), 5);
  EXPECT_EQ(jumps(), "5");
  EXPECT_TRUE(spring().springJumpButton->interactable());
}

TEST_F(LaunchTest, WithoutAnAdFacadeTheUsedUpSpringButtonStaysOff) {
  startDriving();
  noAdFacade();
  spring().jumpCount = 0;
  ASSERT_TRUE(press("HUD/CarCanvas/SpringJumpBtn"));
  // Longer than the usual cooldown, so the button being off cannot be put down to that.
  play(5);
  EXPECT_FALSE(spring().springJumpButton->interactable());
  EXPECT_EQ(events("SpringJump_Regain_ByAd"), 1);
}

TEST_F(LaunchTest, GettingOutDuringTheCooldownDoesNotLeaveTheButtonOffForGood) {
  startDriving();
  play(0.5);
  ASSERT_TRUE(press("HUD/CarCanvas/SpringJumpBtn"));
  ASSERT_TRUE(press("HUD/CarCanvas/ResetBtn"));
  ASSERT_TRUE(press("HUD/CarCanvas/carDoorBtn2"));
  play(1.5);
  ASSERT_TRUE(shown("Character"));
  // Puts the player back behind the wheel directly, without walking to the door.
  gm->inControllCar = gm->playerCar;
  gm->characterControllerDeactivated();
  play(0.1);
  EXPECT_TRUE(spring().springJumpButton->interactable());
  EXPECT_TRUE(the<Torq_UIManager>().resetButton->interactable());
}

TEST_F(LaunchTest, TheBackflipButtonFlipsAndTheFlipEndsByItself) {
  start();
  auto& anim = *gm->striderObject->component<Animation>();
  ASSERT_TRUE(press("HUD/CharacterCanvas/BackflipBtn"));
  EXPECT_TRUE(anim.getBool("BackFlip"));
  EXPECT_TRUE(anim.isPlaying("BackFlip"));
  ThirdPersonCamera& cam = *gm->striderCamera->component<ThirdPersonCamera>();
  EXPECT_EQ(cam.currentStateName(), "FastRun");
  play(1.3);
  EXPECT_FALSE(anim.getBool("BackFlip"));
  // The sprint view goes with the flip: the camera eases back in to where it was.
  EXPECT_EQ(cam.currentStateName(), "Default");
  play(2);
  EXPECT_NEAR(cam.distance(), cam.states.front().distance, 0.05f);
}

TEST_F(LaunchTest, ASecondFlipDuringTheFirstStillEndsInTheViewFromBeforeBoth) {
  start();
  ThirdPersonCamera& cam = *gm->striderCamera->component<ThirdPersonCamera>();
  ASSERT_TRUE(press("HUD/CharacterCanvas/BackflipBtn"));
  play(0.6);
  // Pressed while the view is still FastRun. If this flip took that as the view to return to, the
  // last check would find FastRun instead of Default.
  ASSERT_TRUE(press("HUD/CharacterCanvas/BackflipBtn"));
  play(0.7);  // the first flip's end
  EXPECT_EQ(cam.currentStateName(), "Default");
  play(1.3);
  EXPECT_EQ(cam.currentStateName(), "Default");
}

// The magnet on its own: a weightless crate over a wide attracting plate at the origin.
struct MagnetScene {
  // A layer number; the component takes a mask, so it is shifted into bit 14 below.
  static constexpr int kMagnetic = 14;
  World world;
  SceneObject* crate = nullptr;

  explicit MagnetScene(Vector3 crateAt, Quaternion tilt = {}) {
    SceneObject& plate = world.createObject("Plate");
    plate.setLayer(kMagnetic);
    plate.attach<BoxCollider>().size = {40, 0.2f, 40};
    crate = &world.createObject("Crate");
    crate->transform().setPositionAndRotation(crateAt, tilt);
    crate->attach<BoxCollider>();
    auto& body = crate->attach<Body>();
    body.mass = 20;
    // Without gravity, the velocity the crate gains comes from the magnet.
    body.useGravity = false;
    crate->attach<MagneticPlayer>().magneticLayer = 1u << kMagnetic;
  }
  // Counts at 60 frames a second, so 0.3 s is 18 frames.
  void run(float seconds) { world.frames(static_cast<uint64_t>(seconds * 60)); }
  Vector3 velocity() const { return crate->component<Body>()->velocity(); }
};

TEST(MagnetTest, PullsTowardTheCentreOfTheAttractingBoxOnlyWhileItIsWithinReach) {
  struct Case {
    Vector3 at;
    // The crate at (12, 1, 0) is over the plate, which reaches 20 m from its centre, and close to
    // its surface, yet is not pulled: closeness to the surface is not enough.
    bool pulled;
  } cases[] = {{{0, 3, 0}, true}, {{6, 3, 0}, true}, {{12, 1, 0}, false}, {{0, 12, 0}, false}};
  for (const Case& c : cases) {
    auto scene = std::make_unique<MagnetScene>(c.at);
    scene->run(0.3f);
    Vector3 v = scene->velocity();
    EXPECT_EQ(v.magnitude() > 0.05f, c.pulled) << c.at.x << ", " << c.at.y;
    if (c.pulled) {
      // A dot product above 0.99 keeps the pull within about 8 degrees of the line to the centre.
      EXPECT_GT(Vector3::dot(v.normalized(), (Vector3{} - c.at).normalized()), 0.99f);
    }
  }
}

TEST(MagnetTest, TurnsTheUndersideTowardTheSurface) {
  MagnetScene scene({0, 3, 0}, Quaternion::euler(0, 30, 40));
  scene.run(1.5f);
  // The 40 degree roll starts up().y near 0.77; above 0.97 the crate is within about 14 degrees of
  // upright.
  EXPECT_GT(scene.crate->transform().up().y, 0.97f);
}

}  // namespace
}  // namespace cd::testing
