// The driving HUD, its reset, the teleporter with its respawn panel and the far camera.
#include "vehicles/vehicle_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ads/ads_package_handler.h"
#include "platform/packages/minimap.h"
#include "scenes/gameplay_scene.h"
#include "vehicle_fixture.h"
#include "vehicles/nitro.h"

namespace cd::testing {
namespace {

namespace L = gameplay_layout;

// The HUD's whole numbers read as printf's "%.0f" would write them, halves and signs included.
TEST(HudNumberTest, WholeNumbersReadAsPrintfWritesThem) {
  // Printf rounds exact halves to the even neighbour, so 0.5 gives "0", 1.5 and 2.5 both give "2",
  // and -0.3 keeps its sign as "-0". 0.49999997 is the float just below a half, where adding 0.5
  // and truncating would give 1. 1e20 doesn't fit a 64-bit integer, so a plain cast can't serve
  // the whole range.
  for (float v : {0.f, -0.f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -0.3f, 0.49999997f, 99.5f, 100.5f, 123.456f, -99.5f, 8499.5f,
                  16777216.f, 1e20f, -1e20f, INFINITY, -INFINITY}) {
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.0f", static_cast<double>(v));
    EXPECT_EQ(hudWholeNumber(v), expected) << v;
  }
}

class HudTest : public VehicleRun {
 protected:
  Torq_UIManager& hud() { return the<Torq_UIManager>(); }
  std::string resets() { return text("HUD/CarCanvas/ResetBtn/Count"); }
  Vector3 carPosition() { return car()->transform().position(); }
};

TEST_F(HudTest, ThreeResetsLiftTheCarThenAnAdRestoresTheAllowance) {
  startDriving();
  EXPECT_EQ(resets(), "3");
  // The label shows the resets left, from 3 to 2 to 1, and reads "AD" in place of 0.
  for (const char* left : {"2", "1", "AD"}) {
    Vector3 before = carPosition();
    ASSERT_TRUE(press("HUD/CarCanvas/ResetBtn"));
    EXPECT_NEAR(carPosition().y - before.y, 3, 1e-3);
    EXPECT_EQ(resets(), left);
    EXPECT_FALSE(press("HUD/CarCanvas/ResetBtn"));  // held off for 1.5 s
    // 1.4 s is just inside the hold and 1.6 s just past it.
    play(1.4);
    EXPECT_FALSE(hud().resetButton->interactable());
    play(0.2);
    EXPECT_TRUE(hud().resetButton->interactable());
  }
  records.clear();
  Vector3 before = carPosition();
  ASSERT_TRUE(press("HUD/CarCanvas/ResetBtn"));
  // With the allowance used up, a press spends itself on the ad: the car stays where it is, the
  // count returns to 3 and the button isn't held off.
  EXPECT_NEAR(Vector3::distance(carPosition(), before), 0, 0.05f);
  EXPECT_EQ(resets(), "3");
  EXPECT_EQ(world->prefs().getInt("adShowMore", 0), 5);
  EXPECT_EQ(world->prefs().getInt("loadInterstitialAD", 0), 5);
  EXPECT_TRUE(hud().resetButton->interactable());
}

TEST_F(HudTest, WithoutAnAdFacadeAnUsedUpAllowanceStaysAtAd) {
  startDriving();
  world->destroy(*world->findFirst<AdsPackageHandler>());
  play(0.05);
  // Sets the used-up state directly, which spares three resets and their waiting times.
  hud().resetCount = 0;
  ASSERT_TRUE(press("HUD/CarCanvas/ResetBtn"));
  EXPECT_EQ(resets(), "AD");
  EXPECT_TRUE(hud().resetButton->interactable());
}

TEST_F(HudTest, ACarOnItsRoofIsResetUprightKeepingItsHeading) {
  startDriving();
  car()->transform().setRotation(Quaternion::euler(0, 70, 180));
  hud().ResetCarPosition();
  Vector3 up = car()->transform().up();
  EXPECT_NEAR(up.y, 1, 1e-4);
  Vector3 f = car()->transform().forward();
  EXPECT_NEAR(f.y, 0, 1e-4);
  // The absolute value accepts the car facing either way along its old heading line.
  EXPECT_NEAR(std::fabs(Vector3::dot(f, Quaternion::yaw(70) * Vector3::forward())), 1, 1e-3);
}

TEST_F(HudTest, TheDialColoursItsBarByThirdsOfEngineSpeed) {
  struct Case {
    float rpm;
    int colour;
    // The fill is rpm / 8500, so 3825 gives 0.45 and 8075 gives 0.95. Both limits still belong to
    // the lower colour; one rpm more than 3825 already changes it. At 9000 the fill stops at 1.
    float fill;
  } cases[] = {{0, 0, 0}, {3825, 0, 0.45f}, {3826, 1, 3826 / 8500.f}, {8075, 1, 0.95f}, {8100, 2, 8100 / 8500.f},
               {9000, 2, 1}};
  start();
  SpeedOMeter& dial = the<Torq_UIManager>().speedometer;
  // No frame is played between Operate and the checks, so nothing else can move the dial in the
  // meantime.
  for (const Case& c : cases) {
    dial.Operate(c.rpm);
    EXPECT_NEAR(dial.fillBar->fillAmount(), c.fill, 1e-5) << c.rpm;
    Color got = dial.fillBar->color(), want = dial._colors[static_cast<std::size_t>(c.colour)];
    EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << c.rpm;
    // Unlike the fill, this value isn't capped: 8500 rpm gives 10 and 9000 gives about 10.6.
    EXPECT_FLOAT_EQ(dial.amount, c.rpm / 850);
  }
  dial.Operate(8000);
  EXPECT_NEAR(dial.currentRotation - dial.defRotation, -196, 1e-3);
}

TEST_F(HudTest, TheDashboardShowsSpeedEngineSpeedGearAndLamps) {
  startDriving();
  drive(1);
  play(3);
  const Torq_CarController& c = *car();
  EXPECT_EQ(text("HUD/CarCanvas/Dashboard/Speed"), std::to_string(static_cast<int>(std::lround(c.speed()))));
  // Gears are counted from 0 inside the gearbox and from 1 on the dashboard, with "N" shown during
  // a shift.
  EXPECT_EQ(text("HUD/CarCanvas/Dashboard/Gear"), c.gearbox()->shiftingNow ? "N" : std::to_string(c.gearbox()->currentGear + 1));
  car()->lights()->ToggleLowBeam();
  play(0.05);
  EXPECT_FLOAT_EQ(hud().headlights->color().a, 1);
  // A lamp that is off stays visible, dimmed to an alpha of 0.2.
  EXPECT_FLOAT_EQ(hud().left->color().a, 0.2f);
  car()->recorder()->Record();
  play(0.05);
  EXPECT_TRUE(shown("HUD/CarCanvas/Dashboard/Recording"));
  EXPECT_FALSE(shown("HUD/CarCanvas/Dashboard/Replaying"));
}

TEST_F(HudTest, ANitroGaugeBelowTheMarkFlagsTheTankAsFinished) {
  startDriving();
  // The comparison is strict: exactly 0.08 isn't finished, 0.079 is. The flag is cleared in each
  // pass so that one level can't answer for the other.
  for (float level : {0.08f, 0.079f}) {
    gm->_carNosEffect.nosFinish = false;
    onCar<Torq_Nos>().timer = level;  // the add-on turns its timer into the gauge level
    play(1.0 / 60);
    EXPECT_NEAR(hud().NOS->fillAmount(), level, 1e-4);
    EXPECT_EQ(gm->_carNosEffect.nosFinish, level < 0.08f) << level;
  }
}

class TeleporterTest : public HudTest {
 protected:
  void driveIn() {
    // Starts 10 m short of the teleporter at 12 m/s, so the car arrives in under a second. The
    // loop allows two seconds and stops on the frame the panel appears, so the timings in the
    // tests count from its opening.
    place(L::kTeleporter + Vector3{0, -0.3f, -10});
    car()->rigid()->setVelocity({0, 0, 12});
    for (int i = 0; i < 120 && !shown("HUD/RespawnCanvas/RespawnPanel"); ++i) play(1.0 / 60);
  }
  Vector3 spawn() { return L::kRespawnPoint; }
};

TEST_F(TeleporterTest, TheBarFillsInSixRealSecondsAtATenthThenTheCarIsRespawned) {
  startDriving();
  driveIn();
  ASSERT_TRUE(shown("HUD/RespawnCanvas/RespawnPanel"));
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);
  // The seconds played here are real ones. At a time scale of 0.1 the game's clock advances only
  // about 0.59 s, so a bar running on scaled time would be almost empty instead of at 5.9 / 6 =
  // 0.98.
  play(5.9);
  EXPECT_GT(Vector3::distance(carPosition(), spawn()), 5);
  EXPECT_NEAR(object("HUD/RespawnCanvas/RespawnPanel/Filler").component<Image>()->fillAmount(), 5.9 / 6, 0.01);
  // Brings the total to 6.05 s, just past the full bar.
  play(0.15);
  EXPECT_LT(Vector3::distance(carPosition(), spawn()), 0.5f);
  EXPECT_FALSE(shown("HUD/RespawnCanvas/RespawnPanel"));
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_EQ(world->prefs().getInt("loadInterstitialAD", 0), 5);
}

TEST_F(TeleporterTest, TheRespawnButtonMovesTheCarAtOnce) {
  startDriving();
  driveIn();
  play(1);
  ASSERT_TRUE(press("HUD/RespawnCanvas/RespawnPanel/RespawnBtn"));
  // Checked without playing a frame, so the move, the closing of the panel and the time scale must
  // all be done within the click.
  EXPECT_LT(Vector3::distance(carPosition(), spawn()), 0.5f);
  EXPECT_FALSE(shown("HUD/RespawnCanvas/RespawnPanel"));
  EXPECT_FLOAT_EQ(timeScale(), 1);
  // The car came in at speed; without clearing its velocity it would roll on from the respawn
  // point.
  EXPECT_LT(car()->rigid()->velocity().magnitude(), 0.01f);
}

TEST_F(TeleporterTest, TheCharacterOnFootIsNotTeleported) {
  start();
  SceneObject& walker = *gm->striderObject;
  walker.transform().setPosition(L::kTeleporter + Vector3{0, -1.5f, 0});
  play(0.5);
  EXPECT_FALSE(shown("HUD/RespawnCanvas/RespawnPanel"));
  EXPECT_FLOAT_EQ(timeScale(), 1);
}

TEST_F(TeleporterTest, ASecondRespawnPanelRemovesItself) {
  start();
  SceneObject& extra = world->createObject("SecondPanel");
  extra.attach<TeleporterUIManager>();
  // The Ref turns empty when the object destroys itself, whereas `extra` would be left dangling
  // after the frame below.
  Ref<SceneObject> ref(&extra);
  play(0.05);
  EXPECT_FALSE(ref);
  EXPECT_NE(TeleporterUIManager::Instance(*world), nullptr);
}

TEST_F(HudTest, TheFarCameraMovesOutWhileEnabledAndBackToTheDefaults) {
  start();
  Torq_Camera& cam = *object("TorqCamera").component<Torq_Camera>();
  // Values that match neither the far view nor the defaults. Switching off must give 5.8 and 1.4,
  // so the component restores fixed defaults and not what it found.
  cam.TPSDistance = 3;
  cam.TPSHeight = 9;
  SceneObject& far = world->createObject("FarCamera");
  auto& f = far.attach<TorqCaemraFar>();
  (void)f;
  // No frame is played: attaching to an active object applies the far view at once, and
  // setActive(false) undoes it just as directly.
  EXPECT_FLOAT_EQ(cam.TPSDistance, 8);
  EXPECT_FLOAT_EQ(cam.TPSHeight, 2.5f);
  far.setActive(false);
  EXPECT_FLOAT_EQ(cam.TPSDistance, 5.8f);
  EXPECT_FLOAT_EQ(cam.TPSHeight, 1.4f);
}

TEST_F(HudTest, TheMotorbikeHasAResetOfItsOwn) {
  start();
  SceneObject& walker = *gm->striderObject;
  walker.transform().setPosition(object("City/ParkedBike").transform().position() + Vector3{1.2f, -0.8f, 0});
  play(0.2);
  ASSERT_TRUE(press("HUD/CharacterCanvas/bikeDoorBtn"));
  play(0.2);
  SceneObject* bike = gm->inControllCar.get();
  ASSERT_NE(bike, nullptr);
  // The bike counts its own three resets on its own canvas, with the same 3 m lift as the car.
  EXPECT_EQ(text("HUD/BikeCanvas/ResetBtn/Count"), "3");
  float y = bike->transform().position().y;
  ASSERT_TRUE(press("HUD/BikeCanvas/ResetBtn"));
  EXPECT_NEAR(bike->transform().position().y - y, 3, 1e-3);
  EXPECT_EQ(text("HUD/BikeCanvas/ResetBtn/Count"), "2");
}

}  // namespace
}  // namespace cd::testing
