// Summoning vehicles from the on-foot HUD, and the rewarded random car.
#include "vehicles/summoning.h"

#include <gtest/gtest.h>

#include "scenes/gameplay_scene.h"
#include "vehicle_fixture.h"

namespace cd::testing {
namespace {

namespace L = gameplay_layout;

// start() fills gm and the scene the helpers read, so each test calls it before standAt() or a
// summon.
class SummonTest : public VehicleRun {
 protected:
  NewCarSpawnerManager& spawner() { return the<NewCarSpawnerManager>(); }
  // Stands the character at `p` facing +z, with a wall `wallAt` metres ahead when asked.
  void standAt(Vector3 p, float wallAt = 0) {
    gm->striderObject->transform().setPositionAndRotation(p, Quaternion::identity());
    if (wallAt > 0) {
      SceneObject& wall = world->createObject("Wall");
      // The box is one metre deep, so its centre goes half a metre further and its near face
      // stands `wallAt` ahead: for 5 from z -20 the centre is at z -14.5 and the face at -15.
      wall.transform().setPosition(p + Vector3{0, 2, wallAt + 0.5f});
      wall.attach<BoxCollider>().size = {10, 4, 1};
    }
    play(0.05);
  }
  std::size_t cars() { return world->findAll<Torq_CarController>(true).size(); }
  // Cars, and the parked bodies a motorbike or helicopter summon leaves.
  std::size_t vehicles() { return cars() + world->findAll<controllerObject>(true).size(); }
  // ASSERT_TRUE needs a void function and returns only from this one, so after a failure here the
  // calling test still goes on to its own press.
  void openPanel() { ASSERT_TRUE(press("HUD/CharacterCanvas/SummonBtn")); }
};

TEST_F(SummonTest, AWallFiveMetresAheadRefusesTheSummonAndSevenDoesNot) {
  struct Case {
    float wall;
    bool summoned;
  } cases[] = {{5, false}, {7, true}};
  for (const Case& c : cases) {
    // events() counts over the whole of `records`, so it is emptied for each case; otherwise an
    // event from an earlier case would be counted again.
    records.clear();
    start();
    standAt({40, 0, -20}, c.wall);
    openPanel();
    std::size_t before = cars();
    ASSERT_TRUE(press("HUD/CharacterCanvas/SummonPanel/Car0"));
    play(0.05);
    EXPECT_EQ(cars() - before, c.summoned ? 1u : 0u) << c.wall;
    EXPECT_EQ(events("SpawnCar_Button_Pressed"), c.summoned ? 1 : 0);
    EXPECT_EQ(shown("HUD/CharacterCanvas/SummonPanel"), !c.summoned);
    EXPECT_EQ(shown("HUD/CharacterCanvas/SummonWarning"), !c.summoned);
    EXPECT_EQ(world->prefs().getInt("loadInterstitialAD", 0) == 5, c.summoned);
  }
}

// The samples fall 0.5, 2, 3.5 and 4.1 s after the refusal: half way in, held at full, half way
// out, gone. That fits a fade of one second, a hold until about 3 s and another fade of one
// second, so a change to those times has to move the samples too.
TEST_F(SummonTest, TheWarningFadesInHoldsAndFadesOut) {
  start();
  standAt({40, 0, -20}, 3);
  spawner().SpawnCarPrefab(0);
  Text& warning = *spawner().warningText;
  EXPECT_EQ(warning.text(), "Obstacle ahead! Can't place Car");
  play(0.5);
  EXPECT_NEAR(warning.color().a, 0.5f, 0.05f);
  play(1.5);
  EXPECT_FLOAT_EQ(warning.color().a, 1);
  play(1.5);
  EXPECT_NEAR(warning.color().a, 0.5f, 0.05f);
  play(0.6);
  EXPECT_FALSE(warning.sceneObject().activeInScene());
}

TEST_F(SummonTest, ASummonedCarFallsOntoTheGroundParkedAndTwoSummonsLeaveTwo) {
  start();
  standAt({40, 0, -20});
  std::size_t before = cars();
  spawner().SpawnCarPrefab(3);
  // No frame runs between the two calls, so the second summon is made before the first car has had
  // time to fall.
  spawner().SpawnCarPrefab(3);
  play(6);  // through the interstitial the summons ask for, which holds the game
  auto all = world->findAll<Torq_CarController>(true);
  ASSERT_EQ(all.size() - before, 2u);
  Torq_CarController& summoned = *all.back();
  EXPECT_EQ(summoned.sceneObject().name(), playerCarModels()[3].name);
  // The character stands at z -20 facing +z, so -10 means the car came down about ten metres
  // ahead.
  EXPECT_NEAR(summoned.transform().position().z, -10, 1);
  EXPECT_LT(summoned.transform().position().y, 2);
  EXPECT_FALSE(summoned.canControl);
  EXPECT_NE(Torq_Settings::of(*world).activePlayerVehicle(), &summoned);
}

// Over water, or at the world's edge with no ground ahead, a summon is refused on screen before
// any ad: pressing again costs nothing either.
TEST_F(SummonTest, WithNoSpotAheadTheSummonIsRefusedOnScreenAndNoAdIsAsked) {
  struct Case {
    Vector3 at;
    const char* button;
  } cases[] = {{L::kWater + Vector3{0, 0, -25}, "Car0"}, {L::kWater + Vector3{0, 0, -25}, "Bike"},
               {L::kWater + Vector3{0, 0, -25}, "Helicopter"}, {{0, 0, 295}, "Car0"}, {{0, 0, 295}, "Helicopter"}};
  for (const Case& c : cases) {
    records.clear();
    start();
    standAt(c.at);
    // vehicles() rather than cars(), because the bike and helicopter cases would leave a parked
    // body that cars() does not count.
    std::size_t before = vehicles();
    for (int attempt = 0; attempt < 2; ++attempt) {
      openPanel();
      ASSERT_TRUE(press(std::string("HUD/CharacterCanvas/SummonPanel/") + c.button)) << c.button;
      // Long enough for the warning to be fully faded in and short enough that it is still up when
      // the second attempt presses again.
      play(1.5);
      EXPECT_EQ(text("HUD/CharacterCanvas/SummonWarning"), "Couldn't find a suitable spawn point.") << c.button;
      EXPECT_TRUE(shown("HUD/CharacterCanvas/SummonWarning")) << c.button;
    }
    play(3);
    EXPECT_EQ(vehicles(), before) << c.button;
    // One warning for each of the two attempts: the second press is refused in its own right, not
    // swallowed while the first message shows.
    EXPECT_EQ(logs("Couldn't find a suitable spawn point.", LogLevel::Warning), 2) << c.button;
    EXPECT_EQ(world->prefs().getInt("loadInterstitialAD", 0), 0) << c.button;
    EXPECT_TRUE(openedFormats().empty()) << c.button;
  }
}

TEST_F(SummonTest, AnIndexOutsideTheCarsIsAnError) {
  start();
  standAt({40, 0, -20});
  // The nearest bad index on each side: -1, and size(), one past the last car.
  for (int index : {-1, static_cast<int>(playerCarModels().size())}) {
    records.clear();
    spawner().SpawnCarPrefab(index);
    EXPECT_EQ(logs("Invalid car index!", LogLevel::Error), 1) << index;
    EXPECT_EQ(events("SpawnCar_Button_Pressed"), 0);
  }
}

TEST_F(SummonTest, TheMotorbikeAndTheHelicopterArePlacedParkedWithoutAWayCheck) {
  start();
  // A wall at 3 m is nearer than the 5 m that refuses a car, so finding both vehicles afterwards
  // shows that it does not stop them.
  standAt({40, 0, -20}, 3);
  openPanel();
  ASSERT_TRUE(press("HUD/CharacterCanvas/SummonPanel/Bike"));
  EXPECT_FALSE(shown("HUD/CharacterCanvas/SummonPanel"));
  spawner().SpawnHelicopter();
  play(3);
  SceneObject* bike = world->find("SummonedBike");
  SceneObject* heli = world->find("SummonedHelicopter");
  ASSERT_NE(bike, nullptr);
  ASSERT_NE(heli, nullptr);
  EXPECT_EQ(bike->tag(), "HeavyBike");
  EXPECT_EQ(heli->tag(), "Helicopter");
}

TEST_F(SummonTest, ASummonedHelicopterTakesOffWhereItStandsAndParksWhereItLands) {
  start();
  standAt({40, 0, -20});
  spawner().SpawnHelicopter();
  play(6);  // through the interstitial the summons ask for, which holds the game
  SceneObject* summoned = world->find("SummonedHelicopter");
  ASSERT_NE(summoned, nullptr);
  Vector3 spot = summoned->transform().position();
  // The city's own helicopter is noted as well, so the last check can tell that flying the
  // summoned one did not move it.
  Vector3 original = object("City/ParkedHelicopter").transform().position();
  // press() needs an active button, so the character is put beside the summoned helicopter for its
  // door button to come up.
  gm->striderObject->transform().setPosition(spot + Vector3{2.2f, -1.2f, 0});
  play(0.3);
  ASSERT_TRUE(press("HUD/CharacterCanvas/helicopterDoorBtn"));
  play(0.05);
  EXPECT_LT(Vector3::distance(gm->helicopterController->transform().position(), spot), 1);
  ASSERT_TRUE(press("HUD/HelicopterCanvas/ExitBtn"));
  // Time to come down after leaving: only then is the summoned body expected back in the scene,
  // near its old spot, with the flown one off.
  play(10);
  EXPECT_TRUE(summoned->activeInScene());
  EXPECT_FALSE(gm->helicopterController->activeInScene());
  EXPECT_LT(Vector3::distance(summoned->transform().position(), spot), 2);
  EXPECT_LT(Vector3::distance(object("City/ParkedHelicopter").transform().position(), original), 0.01f);
}

TEST_F(SummonTest, ARewardedRandomCarReplacesTheLastOneAndTakesThePlaceOfThePlayersCar) {
  start();
  standAt({40, 0, -20});
  // Held as a Ref, which tests false once its object is gone; a plain pointer could not show that
  // the car was removed.
  Ref<SceneObject> own = gm->playerCar;
  auto& random = the<randomCarSpawn>();
  play(1);  // the ads load
  ASSERT_TRUE(press("HUD/CharacterCanvas/RandomCarBtn"));
  play(6);
  Ref<SceneObject> first = random.SpawnedCar;
  ASSERT_TRUE(first);
  EXPECT_FALSE(own);
  EXPECT_LE(Vector3::distance(first->transform().position(), Vector3{40, 0, -20}), random.spawnRadius + 2);
  random.watchVideo();
  play(6);
  EXPECT_FALSE(first);
  EXPECT_TRUE(random.SpawnedCar);
}

}  // namespace
}  // namespace cd::testing
