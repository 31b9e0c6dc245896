// Fuel burnt while driven, the out-of-fuel panel and the refills, on the gameplay scene's cars.
#include "vehicles/fuel.h"

#include <gtest/gtest.h>

#include "vehicle_fixture.h"

namespace cd::testing {
namespace {

// Burns fuel by gliding the driven car through the air at a set speed, then reads the tank, its
// stored value and the HUD. A tank burns while its car moves at five kilometres an hour or more;
// when it runs dry it raises isFuelDepleted and the HUD opens its panel, slows time and clears
// isFill, so the panel opens once. A refill adds fuel, lowers the flag and sets isFill again. The
// tests often write these fields directly to start from a chosen state.
class FuelTest : public VehicleRun {
 protected:
  FuelTank& tank() { return onCar<FuelTank>(); }
  FuelSystem& hud() { return the<FuelSystem>(); }
  // Floats the car in the air, gliding at `kmh` with nothing to slow it.
  void glide(float kmh) {
    place({0, 50, 0});
    Body* rb = car()->rigid();
    rb->setUseGravity(false);
    rb->setDrag(0);
    // Converts to metres per second: 30 km/h is about 8.33. Without gravity and drag the car keeps
    // that speed for the whole measurement.
    rb->setVelocity({0, 0, kmh / 3.6f});
  }
  bool panelShown() { return shown("HUD/CarCanvas/OutOfFuelPanel"); }
};

TEST_F(FuelTest, BurnsFrameTimeTimesRateFromFiveKilometresAnHour) {
  struct Case {
    float kmh, timeScale, rate, burntPerRealSecond;
  } cases[] = {{4.9f, 1, 1, 0}, {5.05f, 1, 1, 1}, {30, 1, 2, 2}, {30, 0.1f, 1, 0.1f}};
  startDriving();
  for (const Case& c : cases) {
    glide(c.kmh);
    tank().fuelFillAmount = 80;
    tank().fuelConsumptionRate = c.rate;
    // Drops the pace left by the previous case, so that the scale opened next is the only one in
    // force.
    world->pace().closeAll();
    world->pace().open({"test pace", c.timeScale});
    play(1);
    // Burn follows game time: a real second at scale 0.1 and rate 1 costs 0.1. The tolerance is a
    // little over one frame's burn at 60 frames a second and rate 1.
    EXPECT_NEAR(80 - tank().fuelFillAmount, c.burntPerRealSecond, 0.02f) << c.kmh << " km/h at " << c.timeScale;
    // Nothing was burnt below the threshold, so there is no new saved value or gauge reading to
    // compare.
    if (c.burntPerRealSecond == 0) continue;
    EXPECT_NEAR(world->prefs().getFloat("Coupe_Fuel", -1), tank().fuelFillAmount, 1e-4);
    EXPECT_NEAR(hud().fuelGauge->fillAmount(), tank().fuelFillAmount / 100, 1e-4);
  }
}

TEST_F(FuelTest, ATankStartsAtItsStoredFuelOrFullWhateverItsRate) {
  startDriving();
  world->prefs().deleteKey("Coupe_Fuel");
  // An unusual rate, so that a starting level worked out from the rate would not come to 100.
  tank().fuelConsumptionRate = 7;
  tank().LoadFuel();
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 100);
  world->prefs().setFloat("Pickup_Fuel", 12.5f);
  object("City/ParkedCar").component<controllerObject>()->controllerActivate();
  play(0.1);
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 12.5f);
}

TEST_F(FuelTest, ATankWhoseCarIdChangesSavesAndLoadsUnderTheNewKey) {
  startDriving();
  tank().fuelFillAmount = 40;
  tank().SaveFuel();
  EXPECT_FLOAT_EQ(world->prefs().getFloat("Coupe_Fuel", -1), 40);
  // The key is built from carID at the time of each save or load, so the value under the old ID
  // must stay untouched.
  tank().carID = "Racer";
  tank().fuelFillAmount = 30;
  tank().SaveFuel();
  EXPECT_FLOAT_EQ(world->prefs().getFloat("Racer_Fuel", -1), 30);
  EXPECT_FLOAT_EQ(world->prefs().getFloat("Coupe_Fuel", -1), 40);
  tank().carID = "Coupe";
  tank().LoadFuel();
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 40);
}

TEST_F(FuelTest, RefillsAddHalfATankAndNeverOverfill) {
  struct Case {
    float before, after;
  } cases[] = {{30, 80}, {70, 100}, {0, 50}};
  startDriving();
  for (const Case& c : cases) {
    tank().fuelFillAmount = c.before;
    // Writing the level does not raise the flag, so the empty case sets it by hand for the refill
    // to clear.
    tank().isFuelDepleted = c.before <= 0;
    hud().RefillFuelWithAd();
    EXPECT_FLOAT_EQ(tank().fuelFillAmount, c.after) << c.before;
    EXPECT_FALSE(tank().isFuelDepleted);
  }
}

TEST_F(FuelTest, ADryTankShowsThePanelOnceAtATenthUntilARefillReArmsTheCheck) {
  startDriving();
  int depleted = 0;
  tank().OnFuelDepleted = [&] { ++depleted; };
  glide(60);
  // Lasts about three frames at rate 1, so the tank runs dry well inside the 0.2 s.
  tank().fuelFillAmount = 0.05f;
  play(0.2);
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 0);
  EXPECT_TRUE(tank().isFuelDepleted);
  EXPECT_EQ(depleted, 1);
  EXPECT_TRUE(panelShown());
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);
  EXPECT_FALSE(hud().isFill);
  // Disarmed: closing the panel by hand does not bring it back.
  hud().fuelPanel->setActive(false);
  play(0.5);
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(depleted, 1);

  // Shown again by hand, because the coin button sits on this panel.
  hud().fuelPanel->setActive(true);
  setCoins(499);
  ASSERT_TRUE(press("HUD/CarCanvas/OutOfFuelPanel/Coins"));
  EXPECT_TRUE(shown("HUD/CarCanvas/OutOfFuelPanel/NotEnoughCoins"));
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 0);
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);
  EXPECT_EQ(coins(), 499);

  // The exact price, read from the HUD, buys half a tank and leaves no coins.
  setCoins(hud().reCash);
  ASSERT_TRUE(press("HUD/CarCanvas/OutOfFuelPanel/Coins"));
  EXPECT_EQ(coins(), 0);
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 50);
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_FALSE(panelShown());
  EXPECT_FALSE(shown("HUD/CarCanvas/OutOfFuelPanel/NotEnoughCoins"));
  EXPECT_TRUE(hud().isFill);
}

TEST_F(FuelTest, ATankSetFullDirectlyStaysDepletedUntilARefill) {
  startDriving();
  glide(60);
  tank().fuelFillAmount = 100;
  // The flag alone stops the burning, even with a full tank and the car moving.
  tank().isFuelDepleted = true;
  play(0.5);
  EXPECT_FLOAT_EQ(tank().fuelFillAmount, 100);
  // Adds no fuel but clears the flag, after which the gliding car burns again.
  tank().RefillFuel(0);
  play(0.5);
  EXPECT_LT(tank().fuelFillAmount, 100);
}

TEST_F(FuelTest, TheHudIsBoundToTheDrivenCarsTankEveryFrame) {
  startDriving();
  EXPECT_EQ(hud().fuelTank.get(), &tank());
  // Keeps the first tank's address, since tank() will return the new car's after the switch.
  FuelTank* first = &tank();
  object("City/ParkedCar").component<controllerObject>()->controllerActivate();
  play(0.1);
  EXPECT_NE(&tank(), first);
  EXPECT_EQ(hud().fuelTank.get(), &tank());
}

}  // namespace
}  // namespace cd::testing
