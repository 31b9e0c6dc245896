// Health, impacts, the wrecked panel and the repairs, on the gameplay scene's cars.
#include "vehicles/damage.h"

#include <gtest/gtest.h>

#include "ads/ads_package_handler.h"
#include "missions/challenges.h"
#include "vehicles/fuel.h"
#include "vehicle_fixture.h"

namespace cd::testing {
namespace {

// Checks the car's health against what follows from it: the stored value, the HUD's gauge, the
// wrecked panel and the game speed. An impact lowers currentHealth and saves it; at zero the panel
// opens and time drops to a tenth, and a repair for coins or an ad undoes both. The panel depends
// on the vehicle the HUD is bound to, so some tests get in, get out or change cars. Most impacts
// are made-up Collisions handed straight to the car by hit(), while one test crashes it for real
// through the physics.
class DamageTest : public VehicleRun {
 protected:
  // Looked up afresh on each call, so after a change of vehicle it returns the new one's
  // component.
  DamgerOnMyCar& health() { return onCar<DamgerOnMyCar>(); }
  DamageSystem& hud() { return the<DamageSystem>(); }
  void hit(float speed, int layer = layers::Default) {
    SceneObject& other = world->createObject("Obstacle");
    other.setLayer(layer);
    Collision c;
    c.sceneObject = &other;
    // (0.6, 0, 0.8) has length 1, so the magnitude of the relative velocity is `speed` while its
    // direction is slanted.
    c.relativeVelocity = Vector3{0.6f, 0, 0.8f} * speed;
    health().collided(c);
  }
  bool wreckedPanelShown() { return shown("HUD/DamageCanvas/WreckedPanel"); }
};

TEST_F(DamageTest, ImpactsFromTwentyUpDealASpeedOverTwentyFiveAndEnemiesNone) {
  struct Case {
    float speed;
    int layer;
    float damage;
  } cases[] = {{19.99f, layers::Default, 0},   {20, layers::Default, 0.8f}, {50, layers::Default, 2},
               {50, layers::Enemy, 0},        {200, layers::Enemy, 0},      {20, layers::TorqVehicle, 0.8f}};
  startDriving();
  for (const Case& c : cases) {
    // Each case starts from full health, so its loss reads directly as 100 minus what is left: 50
    // / 25 = 2 leaves 98.
    health().currentHealth = 100;
    hit(c.speed, c.layer);
    EXPECT_NEAR(100 - health().currentHealth, c.damage, 1e-4) << c.speed << " on layer " << c.layer;
  }
}

TEST_F(DamageTest, ARealCrashIntoABuildingTakesItsRelativeSpeedFromThePhysics) {
  startDriving();
  // The building at (0, 200) faces the road at z 188; 30 m/s straight at it.
  place({0, 1.2f, 150});
  // The wall is 38 m ahead, a little under 1.3 s at this speed, so two seconds cover the impact.
  car()->rigid()->setVelocity({0, 0, 30});
  play(2);
  float lost = 100 - health().currentHealth;
  EXPECT_GT(lost, 0.8f);  // at least one impact at 20 or more
  // One hit at the full 30 m/s costs 30 / 25 = 1.2; the extra 0.5 leaves room for smaller contacts
  // after it.
  EXPECT_LT(lost, 30 / 25.f + 0.5f);
  EXPECT_NEAR(world->prefs().getFloat("Coupe_Health", -1), health().currentHealth, 1e-4);
}

TEST_F(DamageTest, HealthStaysWithinZeroAndItsMaximumAndIsSavedOnEveryChange) {
  startDriving();
  health().currentHealth = 80;
  // 80 + 50 would be 130 and stops at 100; below, 3 - 5 would be -2 and stops at 0.
  health().RepairDamage(50);
  EXPECT_FLOAT_EQ(health().currentHealth, 100);
  health().currentHealth = 3;
  health().ApplyDamage(5);
  EXPECT_FLOAT_EQ(health().currentHealth, 0);
  // Compares the stored entry itself, so a zero has to have been written as a float.
  EXPECT_EQ(world->prefs().peek("Coupe_Health"), PrefValue::ofFloat(0));
}

TEST_F(DamageTest, AVehicleStartsAtItsStoredHealthOrAtMaximumWhenNoneIsStored) {
  startDriving();
  EXPECT_FLOAT_EQ(health().currentHealth, 100);
  // Stored before the copy is activated, because the copy takes its health from here when it
  // starts.
  world->prefs().setFloat("Pickup_Health", 37.5f);
  // The parked car's drivable copy starts with the Pickup's stored health.
  SceneObject& parked = object("City/ParkedCar");
  parked.component<controllerObject>()->controllerActivate();
  play(0.1);
  EXPECT_FLOAT_EQ(onCar<DamgerOnMyCar>().currentHealth, 37.5f);
  EXPECT_EQ(hud().currentCarDamageSystem.get(), &onCar<DamgerOnMyCar>());
}

TEST_F(DamageTest, AWreckedCarShowsThePanelAtATenthOfTheSpeedUntilRepaired) {
  startDriving();
  health().ApplyDamage(100);
  EXPECT_TRUE(wreckedPanelShown());
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);
  // The gauge shows damage, not health: full at health 0, and half full once a repair brings
  // health to 50.
  EXPECT_FLOAT_EQ(hud().damageGauge->fillAmount(), 1);
  // A hit at 40 would cost 1.6, but health is already at zero: the panel and the slowdown must
  // stay as they are.
  hit(40);
  EXPECT_FLOAT_EQ(health().currentHealth, 0);
  EXPECT_TRUE(wreckedPanelShown());
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);
}

TEST_F(DamageTest, ACoinRepairNeedsTheFullPriceAndRestoresHalfTheMaximum) {
  startDriving();
  health().ApplyDamage(100);
  // One coin short: the press is accepted by the button, yet coins, health and speed stay put and
  // the notice appears.
  setCoins(999);
  ASSERT_TRUE(press("HUD/DamageCanvas/WreckedPanel/Coins"));
  EXPECT_EQ(coins(), 999);
  EXPECT_FLOAT_EQ(health().currentHealth, 0);
  EXPECT_TRUE(shown("HUD/DamageCanvas/WreckedPanel/NotEnoughCoins"));
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);

  // Exactly the price is enough, and it leaves nothing.
  setCoins(1000);
  ASSERT_TRUE(press("HUD/DamageCanvas/WreckedPanel/Coins"));
  EXPECT_EQ(coins(), 0);
  EXPECT_FLOAT_EQ(health().currentHealth, 50);
  EXPECT_FALSE(wreckedPanelShown());
  EXPECT_FALSE(shown("HUD/DamageCanvas/WreckedPanel/NotEnoughCoins"));
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_FLOAT_EQ(hud().damageGauge->fillAmount(), 0.5f);
}

TEST_F(DamageTest, AnAdRepairRestoresHalfAtOnceWithOrWithoutTheAdFacade) {
  for (bool facade : {true, false}) {
    records.clear();
    startDriving();
    if (!facade) world->destroy(*world->findFirst<AdsPackageHandler>());
    // Gives the destruction frames to take effect before the button is pressed.
    play(0.05);
    health().ApplyDamage(100);
    ASSERT_TRUE(press("HUD/DamageCanvas/WreckedPanel/Ad"));
    EXPECT_FLOAT_EQ(health().currentHealth, 50) << facade;
    EXPECT_FLOAT_EQ(timeScale(), 1) << facade;
    // The key reads 5 only in the pass that still has the facade; the repair itself is the same in
    // both.
    EXPECT_EQ(world->prefs().getInt("loadInterstitialAD", 0) == 5, facade);
  }
}

TEST_F(DamageTest, TheHudFollowsTheVehicleGotIntoAndNothingOnFoot) {
  startDriving();
  EXPECT_EQ(hud().currentCarDamageSystem.get(), &health());
  play(0.5);
  ASSERT_TRUE(press("HUD/CarCanvas/carDoorBtn2"));
  play(0.1);
  EXPECT_EQ(hud().currentCarDamageSystem.get(), nullptr);
  // With nothing bound, a wreck of the car left behind moves the gauge but not the panel.
  gm->playerCar->component<DamgerOnMyCar>()->ApplyDamage(100);
  EXPECT_FALSE(wreckedPanelShown());
  EXPECT_FLOAT_EQ(timeScale(), 1);
}

TEST_F(DamageTest, AWreckedCarSlowsTheGameOnlyWhileThePlayerIsInIt) {
  makeWorld();
  // Set before the scene starts, so that the car loads as a wreck. The scene is started by hand
  // here because the test has to begin on foot.
  world->prefs().setFloat("Coupe_Health", 0);
  world->withHooksHeld([&] { world->scenes().handOver()(*world); });
  world->startScene(world->scenes().indexOf("GamePlay"));
  play(0.5);
  // The steps above bypass the fixture's own start, so gm is set here for the later calls.
  gm = gameManager::instance(*world);
  // On foot beside it: normal speed, no panel.
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_FALSE(wreckedPanelShown());
  ASSERT_TRUE(press("HUD/CharacterCanvas/carDoorBtn"));
  play(0.1);
  EXPECT_TRUE(wreckedPanelShown());
  EXPECT_FLOAT_EQ(timeScale(), 0.1f);
  // Out again without a repair: the slowdown stays with the car.
  ASSERT_TRUE(press("HUD/CarCanvas/carDoorBtn2"));
  play(0.5);
  ASSERT_TRUE(shown("Character"));
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_FALSE(wreckedPanelShown());
}

TEST_F(DamageTest, AStuntLevelStartsWithAFullTankAndARepairedCar) {
  startDriving();
  health().ApplyDamage(100);
  onCar<FuelTank>().fuelFillAmount = 10;
  triggerBar* start = nullptr;
  for (triggerBar* bar : world->findAll<triggerBar>(true))
    if (bar->starting && bar->spawnPoint) start = bar;
  ASSERT_NE(start, nullptr);
  // Assigned by hand in place of the car reaching the bar, since readyToGo() is called directly.
  start->player = &car()->sceneObject();
  start->readyToGo();
  EXPECT_FLOAT_EQ(health().currentHealth, 100);
  EXPECT_FLOAT_EQ(onCar<FuelTank>().fuelFillAmount, 100);
  EXPECT_FALSE(wreckedPanelShown());
  EXPECT_FLOAT_EQ(timeScale(), 1);
}

TEST_F(DamageTest, DestroyAndActivateActOnTheirOwnObject) {
  start();
  SceneObject& o = world->createObject("Prop");
  auto& d = o.attach<DestrOnNoHealth>();
  // Switched off first, so that ActivateMe() has something to change.
  o.setActive(false);
  d.ActivateMe();
  EXPECT_TRUE(o.activeInScene());
  // A Ref tests false once its object is destroyed, so it can be checked afterwards where the
  // plain reference could not.
  Ref<SceneObject> ref(&o);
  d.DestryMe();
  play(0.02);
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace cd::testing
