// The nitro add-on on the gameplay scene's cars: boost, effects, the camera's view and the refills
// taken from the controller's counter.
#include "vehicles/nitro.h"

#include <gtest/gtest.h>

#include "platform/packages/camera_effects.h"
#include "platform/presentation.h"
#include "vehicle_fixture.h"
#include "vehicles/vehicle_hud.h"

namespace cd::testing {
namespace {

class NitroTest : public VehicleRun {
 protected:
  Torq_Nos& nos() { return onCar<Torq_Nos>(); }
  // Read straight from the game manager, so the tests see the same nitro state and refill counter
  // that the scene itself works on.
  carNosEffect& record() { return gm->_carNosEffect; }
  // Seconds of boost until it stops by itself (or `limit`).
  double boostFor(double limit = 20) {
    // Steps one frame at a time and stops at the first frame without boost, which isn't counted.
    // The closing drive(0) also drops the nitro input to 0, so a tank refilled afterwards stays
    // full until the next call.
    drive(1, 1);
    double boosted = 0;
    for (int i = 0; i < limit * 60; ++i) {
      play(1.0 / 60);
      if (!nos().nosInUse) break;
      boosted += 1.0 / 60;
    }
    drive(0);
    return boosted;
  }
  bool windShown() { return shown("TorqCamera/WindEffect"); }
};

TEST_F(NitroTest, NoBoostBelowHalfThrottleAndTheTankKeepsItsLevel) {
  startDriving();
  drive(0.4f, 1);
  play(1);
  EXPECT_FALSE(nos().nosInUse);
  EXPECT_FLOAT_EQ(nos().amount, 1);
  EXPECT_FALSE(windShown());
  EXPECT_FLOAT_EQ(car()->engine()->torqueMultiplier, 1);
}

TEST_F(NitroTest, AThreeSecondTankBoostsAboutFourSecondsWithTheEngineMultiplied) {
  startDriving();
  nos().durationTime = 3;
  nos().timer = 3;
  drive(1, 1);
  play(0.5);
  EXPECT_TRUE(nos().nosInUse);
  EXPECT_TRUE(windShown());
  EXPECT_TRUE(record().nosOn);
  // Half a second was already played, so it is added back: (3 - 0.1) / 0.7 is about 4.14 s in
  // total.
  EXPECT_NEAR(boostFor() + 0.5, (3 - 0.1) / 0.7, 0.05);
}

TEST_F(NitroTest, EffectsLingerASecondAfterTheBoostEnds) {
  startDriving();
  drive(1, 1);
  play(0.3);
  drive(1, 0);
  // 0.9 s after the release is still inside the lingering second; the further 0.2 s makes 1.1 s
  // and passes it.
  play(0.9);
  EXPECT_TRUE(windShown());
  EXPECT_TRUE(record().blurEffect->isEnabled());
  play(0.2);
  EXPECT_FALSE(windShown());
  EXPECT_FALSE(record().blurEffect->isEnabled());
  EXPECT_FALSE(record().nosOn);
}

TEST_F(NitroTest, ABoostWidensTheViewTowardSeventyAndItEasesBackToFiftyAfter) {
  startDriving();
  auto* cam = object("TorqCamera").component<Torq_Camera>();
  cam->SetTarget(car());
  Camera& view = *gm->_carCamera;
  drive(1, 1);
  play(1);
  EXPECT_GT(view.fieldOfView(), 60);
  drive(1, 0);
  play(5);
  EXPECT_LE(view.fieldOfView(), 50.5f);
}

TEST_F(NitroTest, ThreeRefillsOnTheCounterLeaveOneAfterAnEmptyingAndTheThirdTankStaysEmpty) {
  startDriving();
  // A three second tank stops with about 0.1 s left, a level near 0.1 / 3 = 0.033. That is under
  // the 0.08 mark, so the tank counts as finished and becomes due for a refill.
  nos().durationTime = 3;
  nos().timer = 3;
  record().count = 3;
  boostFor();
  EXPECT_TRUE(record().nosFinish);
  play(2.2);
  EXPECT_FLOAT_EQ(nos().amount, 1);  // topped up 2 s after the last boosting frame
  // Each refill takes two off the counter: 3, then 1, then -1. At 1 a refill still happens, at -1
  // none does.
  EXPECT_EQ(record().count, 1);
  boostFor();
  play(2.2);
  EXPECT_FLOAT_EQ(nos().amount, 1);
  EXPECT_EQ(record().count, -1);
  boostFor();
  play(3);
  EXPECT_LT(nos().amount, 0.08f);
  EXPECT_EQ(record().count, -1);
  // The controller's reward: the counter back at 3 and the next refill at once.
  record().count = 3;
  record().watchVideo = true;
  record().nosFinish = true;
  // Two frames are enough here, as the reward skips the two second wait of an ordinary refill.
  play(2.0 / 60);
  EXPECT_FLOAT_EQ(nos().amount, 1);
}

// Whatever the capacity, the boost ends with the gauge below the finished mark, and the tank is
// topped up two seconds after the last boosting frame with one refill taken from the counter (a
// second on the frame after, while the HUD still holds the finished mark).
class NitroCapacityTest : public NitroTest, public ::testing::WithParamInterface<float> {};

TEST_P(NitroCapacityTest, AnEmptiedTankReachesTheRefill) {
  startDriving();
  nos().durationTime = GetParam();
  nos().timer = GetParam();
  record().count = 3;
  EXPECT_GT(boostFor(), 0);
  EXPECT_LT(nos().amount, Torq_UIManager::kNosFinishedBelow);
  play(0.1);
  EXPECT_TRUE(record().nosFinish);
  play(2.2);
  EXPECT_FLOAT_EQ(nos().amount, 1);
  EXPECT_EQ(record().count, 1);
}

INSTANTIATE_TEST_SUITE_P(Capacities, NitroCapacityTest, ::testing::Values(0.5f, 1.f, 1.2f, 1.25f, 3.f));

}  // namespace
}  // namespace cd::testing
