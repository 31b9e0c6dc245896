// Guns on the gameplay scene: locks and their rewarded ads, equipping against the ability buttons
// and the vehicle doors, the gun panel's picture, and the fire button's aim.
#include "character/weapons.h"

#include <gtest/gtest.h>

#include "character/abilities.h"
#include "character/gameplay_run.h"
#include "gameplay/keys.h"
#include "platform/packages/character_ai.h"
#include "platform/preferences.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/settings.h"

namespace cd {
namespace {

// Plays the gun controls of the gameplay scene through their HUD paths and reads the outcome from
// the buttons shown, the item held, the stored unlock flags and the ads counted. A gun is chosen
// by opening the panel and pressing its slot, which either equips it or, while it is locked,
// brings a rewarded ad first. Tests start the scene themselves, since settings and stored flags
// have to be in place at different moments around that start. The door tests then move the armed
// or empty-handed character in and out of the parked car's zone.
constexpr const char* kCanvas = "HUD/CharacterCanvas";

class WeaponsTest : public testing::GameplayRun {
 protected:
  // Called by the test rather than from SetUp, so that a test can change settings before start()
  // hands them to installGame.
  void begin() {
    start();
    stepAwayFromTheCar();
    weapons = character().component<shootingItemManager>();
    ASSERT_NE(weapons, nullptr);
  }
  std::string path(const std::string& p) { return std::string(kCanvas) + "/" + p; }
  bool abilityButtonsShown() { return shown(path("PunchBtn")) && shown(path("SprintBtn")) && shown(path("BallThrowBtn")); }
  // Not the negation of abilityButtonsShown: with one of the three buttons showing, both return
  // false, so a half-switched HUD fails either check.
  bool abilityButtonsHidden() { return !shown(path("PunchBtn")) && !shown(path("SprintBtn")) && !shown(path("BallThrowBtn")); }
  // The order matters, as press() refuses a button that is inactive in the scene and the slots sit
  // under the panel GunBtn opens. choose(2) ends on HUD/CharacterCanvas/GunPanel/Gun2.
  void choose(int gun) {
    ASSERT_TRUE(press(path("GunBtn")));
    ASSERT_TRUE(press(path("GunPanel/Gun" + std::to_string(gun))));
  }
  const InventoryItem* held() { return character().component<ItemManager>()->equippedItem(0); }

  shootingItemManager* weapons = nullptr;
};

TEST_F(WeaponsTest, EquippingHidesTheAbilitiesAndPuttingAwayShowsThem) {
  begin();
  ASSERT_TRUE(abilityButtonsShown());
  choose(0);
  EXPECT_EQ(interstitialRequests(), 1);
  EXPECT_TRUE(weapons->isWeapon);
  EXPECT_TRUE(abilityButtonsHidden());
  seconds(1);
  ASSERT_NE(held(), nullptr);
  EXPECT_EQ(held()->name, "Pistol");
  EXPECT_TRUE(shown(path("ShootingControls/FireBtn")));
  EXPECT_FALSE(shown(path("GunPanel")));
  ASSERT_TRUE(press(path("ShootingControls/PutAwayBtn")));
  // The count runs from the scene's start: one request for choosing the gun, one more for putting
  // it away.
  EXPECT_EQ(interstitialRequests(), 2);
  EXPECT_FALSE(weapons->isWeapon);
  EXPECT_EQ(held(), nullptr);
  EXPECT_TRUE(abilityButtonsShown());
  EXPECT_FALSE(shown(path("ShootingControls")));
}

TEST_F(WeaponsTest, EquippingStopsTheSprint) {
  begin();
  Button& sprint = *at(path("SprintBtn")).component<Button>();
  // Never released in this test, so the sprint can only end through the equipping.
  sprint.pointerDown();
  seconds(0.2);
  ASSERT_TRUE(character().component<FastRun>()->isRunning);
  choose(0);
  EXPECT_FALSE(character().component<FastRun>()->isRunning);
}

TEST_F(WeaponsTest, AnUnlockedGunIsEquippedWithoutAnAdAndItsLockIsHiddenWhenTheSlotIsEnabled) {
  settings = {};
  start();
  // Written after start(), which creates the world holding the preferences, and before the panel
  // opens, because the lock is hidden when its slot is enabled.
  world->prefs().setInt(keys::unlockItem("unlockAllGuns", 2), keys::kFlagSet);
  stepAwayFromTheCar();
  ASSERT_TRUE(press(path("GunBtn")));
  EXPECT_FALSE(shown(path("GunPanel/Gun2/Lock")));
  // Gun 1 has no flag of its own, so its lock staying up shows that unlocking is per gun.
  EXPECT_TRUE(shown(path("GunPanel/Gun1/Lock")));
  ASSERT_TRUE(press(path("GunPanel/Gun2")));
  seconds(5);
  EXPECT_EQ(openedRewarded(), 0);
  ASSERT_NE(held(), nullptr);
  EXPECT_EQ(held()->name, "Shotgun");
}

TEST_F(WeaponsTest, ARewardedAdWatchedToTheEndUnlocksTheGunForGoodAndEquipsIt) {
  begin();
  seconds(1);  // the ads have loaded
  choose(1);
  EXPECT_EQ(held(), nullptr);  // nothing until the ad has paid
  seconds(8);
  EXPECT_EQ(world->prefs().getInt("unlockAllGuns1", 0), 5);
  ASSERT_NE(held(), nullptr);
  EXPECT_EQ(held()->name, "Rifle");
  // Reads the lock's own switch; shown() would also be false merely because the panel around it is
  // closed.
  EXPECT_FALSE(at(path("GunPanel/Gun1/Lock")).active());
}

TEST_F(WeaponsTest, ARewardedAdClosedEarlyLeavesTheGunLockedAndRunsNothing) {
  std::string error;
  // Makes the simulated viewer close ads early; it has to reach settings before begin().
  auto ads = sdk::parseAdsSettings(nlohmann::json{{"viewer", "close"}}, "ads.json", error);
  ASSERT_TRUE(ads) << error;
  settings.ads = *ads;
  begin();
  seconds(1);
  choose(3);
  seconds(8);
  EXPECT_EQ(world->prefs().getInt("unlockAllGuns3", 0), 0);
  EXPECT_EQ(held(), nullptr);
  EXPECT_FALSE(weapons->isWeapon);
  EXPECT_TRUE(at(path("GunPanel/Gun3/Lock")).active());
}

TEST_F(WeaponsTest, AtAParkedCarArmedTheGetInButtonShowsAndTheGunKeepsTheAbilitiesHidden) {
  begin();
  choose(0);
  SceneObject& parked = at("City/ParkedCar");
  Bounds b = parked.component<Collider>()->bounds();
  // Stands the character 0.9 beyond the car's high-x side, halfway along its length: with max.x at
  // 2, x becomes 2.9.
  place(character(), {b.max.x + 0.9f, 0.05f, b.center().z});
  seconds(0.3);
  EXPECT_TRUE(shown(path("statitcCarDoorBtn")));
  EXPECT_TRUE(abilityButtonsHidden());
  stepAwayFromTheCar();
  EXPECT_FALSE(shown(path("statitcCarDoorBtn")));
  // Out of the car's zone the gun alone still keeps the abilities away.
  EXPECT_TRUE(abilityButtonsHidden());
}

// Put away at the door, the gun leaves the door's get-in button alone in the abilities' place, and
// the character, empty-handed, gets them back on walking off.
TEST_F(WeaponsTest, AGunPutAwayAtAParkedCarLeavesTheGetInButtonInTheAbilitiesPlace) {
  begin();
  choose(0);
  seconds(4.1);  // through the interstitial that choosing asks for
  SceneObject& parked = at("City/ParkedCar");
  Bounds b = parked.component<Collider>()->bounds();
  place(character(), {b.max.x + 0.9f, 0.05f, b.center().z});
  seconds(0.3);
  ASSERT_TRUE(press(path("ShootingControls/PutAwayBtn")));
  EXPECT_FALSE(weapons->isWeapon);
  EXPECT_EQ(held(), nullptr);
  EXPECT_TRUE(shown(path("statitcCarDoorBtn")));
  EXPECT_TRUE(abilityButtonsHidden());
  seconds(4.1);  // and through the put-away's
  // The end of the ad must not bring the abilities back while the character is still at the door.
  EXPECT_TRUE(abilityButtonsHidden());
  stepAwayFromTheCar();
  EXPECT_TRUE(abilityButtonsShown());
}

TEST_F(WeaponsTest, EmptyHandedAVehicleDoorHidesTheAbilitiesAndAnyTriggerLeftShowsThem) {
  begin();
  SceneObject& parked = at("City/ParkedCar");
  Bounds b = parked.component<Collider>()->bounds();
  place(character(), {b.max.x + 0.9f, 0.05f, b.center().z});
  seconds(0.3);
  ASSERT_TRUE(abilityButtonsHidden());
  // An untagged volume walked into and out of, while the car's zone is still touched.
  SceneObject& volume = world->createObject("Volume");
  volume.transform().setPosition(character().transform().position() + Vector3{0, 1, 0});
  auto& box = volume.attach<BoxCollider>();
  box.isTrigger = true;
  box.size = {1, 1, 1};
  seconds(0.2);
  // Moving the volume instead of the character ends that one contact and leaves the car's zone
  // touched.
  volume.transform().setPosition({0, 50, 0});
  seconds(0.2);
  EXPECT_TRUE(abilityButtonsShown());
  EXPECT_TRUE(shown(path("statitcCarDoorBtn")));
}

TEST_F(WeaponsTest, ClosingTheGunPanelShowsOnlyTheChosenGunsPicture) {
  begin();
  ASSERT_TRUE(press(path("GunBtn")));
  // Sets the choice directly, so the picture is checked without equipping a gun or going through
  // an ad.
  at(path("GunPanel")).component<gunID>()->setGunID(2);
  ASSERT_TRUE(press(path("GunPanel/Close")));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown(path("GunBtn/GunPicture" + std::to_string(i))), i == 2) << i;
}

TEST_F(WeaponsTest, TheFireButtonShootsTheNearestEnemyInSightAndNotOneBehindAWall) {
  begin();
  Vector3 me = character().transform().position();
  auto enemyAt = [&](const std::string& name, Vector3 offset) -> HealthController& {
    SceneObject& o = world->createObject(name);
    o.setTag("Enemy");
    o.transform().setPosition(me + offset);
    auto& capsule = o.attach<CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    // Half the height, so the capsule stands on the object's position and reaches from 0 to 1.8
    // above it.
    capsule.center = {0, 0.9f, 0};
    return o.attach<HealthController>();
  };
  HealthController& near = enemyAt("Near", {-6, 0, 0});
  // At 4 units this is the closest of the three, against 6 and 20, so only the wall can keep it
  // from being the target.
  HealthController& hidden = enemyAt("Hidden", {0, 0, 4});
  HealthController& far = enemyAt("Far", {0, 0, -20});
  SceneObject& wall = world->createObject("Wall");
  // Halfway to the hidden enemy; 3 high around y = 1, it covers -0.5 to 2.5 and so the whole 1.8
  // capsule.
  wall.transform().setPosition(me + Vector3{0, 1, 2});
  wall.attach<BoxCollider>().size = {3, 3, 0.3f};
  choose(0);
  seconds(4.1);  // through the interstitial that choosing asks for
  Button& fire = *at(path("ShootingControls/FireBtn")).component<Button>();
  fire.pointerDown();
  seconds(2);
  fire.pointerUp();
  EXPECT_TRUE(near.isDead());
  EXPECT_EQ(hidden.currentHealth(), 100);
  EXPECT_LT(far.currentHealth(), 100);  // next in sight once the near one fell
  // The near enemy stood along -x and the far one along -z, so facing -z shows the aim has moved
  // on to the second target.
  EXPECT_NEAR(character().transform().forward().z, -1, 0.1f);
}

}  // namespace
}  // namespace cd
