// The gameplay controller in the real gameplay scene.
#include "gameplay/game_manager.h"

#include <gtest/gtest.h>

#include "character/car_detector.h"
#include "gameplay/keys.h"
#include "platform/packages/character.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/minimap.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "scenes/gameplay_scene.h"
#include "world/scene_utilities.h"
#include "world/vehicle_utilities.h"

namespace cd {
namespace {

namespace L = gameplay_layout;

// Runs the real gameplay scene and drives it through HUD buttons or direct calls on the game
// manager. The listener is attached in SetUp, before start(), so the event list includes what the
// scene sends while it starts. Preferences that the start reads have to be written before start()
// is called.
class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Event) events.push_back(r.name);
    });
  }
  void start() {
    installGame(world, GameSettings{});
    world.startScene(world.scenes().indexOf("GamePlay"));
    world.frames(2);  // start-up runs before the first frame's work
    gm = gameManager::instance(world);
    ASSERT_NE(gm, nullptr);
  }
  void seconds(double s) { world.frames(static_cast<uint64_t>(s * world.fps() + 0.5)); }
  SceneObject& character() { return *gm->striderObject; }
  // Looks up the controller on the manager's current player car, so it needs start() first and a
  // car that still exists.
  Torq_CarController& playerCar() { return *gm->playerCar->component<Torq_CarController>(); }
  // Also requires the button to be active in the scene, so each press shows that the HUD offers it
  // at that moment.
  void press(const std::string& path) {
    SceneObject* o = world.findPath(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->activeInScene()) << path;
    ASSERT_TRUE(o->component<Button>()->click()) << path;
  }
  // Puts the character 0.9 beyond the collider's far x side, level with its bottom and centred
  // along z. The short wait lets the character's detector notice the vehicle and the HUD show the
  // matching door button.
  void standBeside(const SceneObject& target) {
    Bounds b = target.component<Collider>()->bounds();
    character().transform().setPosition({b.max.x + 0.9f, b.min.y + 0.05f, b.center().z});
    seconds(0.2);
  }

  std::vector<std::string> events;
  World world{WorldConfig{60, 1, &gameOperations()}};
  gameManager* gm = nullptr;
};

TEST_F(GameplayTest, StartsOnFootBesideCarZeroWithItsControlsOff) {
  start();
  ASSERT_TRUE(gm->playerCar);
  EXPECT_EQ(gm->playerCar->name(), playerCarModels()[0].name);
  EXPECT_NEAR(Vector3::distance(gm->playerCar->transform().position(), L::kSpawnPoint), 0, 0.5f);
  EXPECT_TRUE(character().activeInScene());
  EXPECT_FALSE(gm->torq_Camera->activeInScene());
  EXPECT_FALSE(playerCar().canControl);
  EXPECT_FALSE(playerCar().engineRunning);
  // On foot, both the minimap and the traffic must follow the character's camera; the traffic
  // changes over when a car is entered.
  EXPECT_EQ(gm->minimap->camera(), gm->characterCamera.get());
  EXPECT_EQ(gm->trafficSpawner->camera.get(), gm->_characterCamera.get());
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(world.prefs().getInt("driftMode", -1), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"Gameplay_Start"}));
  EXPECT_TRUE(gm->openWorldMode->active());
  EXPECT_FALSE(gm->MegaRamp->active());
}

TEST_F(GameplayTest, StoredControlTypeSelectsThePackagesMobileControls) {
  struct Case {
    std::optional<int> stored;
    Torq_MobileControllerType expected;
  } cases[] = {{std::nullopt, Torq_MobileControllerType::TouchScreen},
               {0, Torq_MobileControllerType::TouchScreen},
               {1, Torq_MobileControllerType::SteeringWheel},
               {2, Torq_MobileControllerType::Gyro}};
  // Every case gets its own world, since the control type is taken over when the scene starts. The
  // case without a stored value must match a stored 0.
  for (const Case& c : cases) {
    World w{WorldConfig{60, 1, &gameOperations()}};
    if (c.stored) w.prefs().setInt(std::string(keys::myController), *c.stored);
    installGame(w, GameSettings{});
    w.startScene(w.scenes().indexOf("GamePlay"));
    w.frames(2);
    EXPECT_EQ(Torq_Settings::of(w).mobileControllerType, c.expected) << c.stored.value_or(-1);
  }
}

TEST_F(GameplayTest, SelectedCarIsSpawned) {
  // Written before start(), because the car is spawned during start-up.
  world.prefs().setInt(std::string(keys::selectedCar), 2);
  start();
  EXPECT_EQ(gm->playerCar->name(), playerCarModels()[2].name);
}

// Takes one speed on either side of the limit, 11 and 9 km/h, each in a new world. Above the limit
// the character appears only after the wait; below it the character is there as soon as the call
// returns.
TEST_F(GameplayTest, LeavingTheCarAboveTenKmhWaitsASecondAtOrBelowItIsAtOnce) {
  for (float kmh : {11.f, 9.f}) {
    World w{WorldConfig{60, 1, &gameOperations()}};
    installGame(w, GameSettings{});
    w.startScene(w.scenes().indexOf("GamePlay"));
    w.frames(2);
    gameManager& g = *gameManager::instance(w);
    // Puts the player in the car by hand, as the door button would need the character to stand
    // beside it.
    g.inControllCar = g.playerCar;
    g.characterControllerDeactivated();
    w.frames(30);
    Body& body = *g.playerCar->component<Body>();
    // The body takes metres per second, so 11 km/h becomes about 3.06.
    body.setVelocity(g.playerCar->transform().forward() * (kmh / 3.6f));
    w.frames(1);
    ASSERT_NEAR(g.playerCar->component<Torq_CarController>()->speed(), kmh, 1.5f);
    g.characterControllerActive();
    // Read right after the call. A car rolling on at 11 km/h would cover about 3 m in the waiting
    // second, far beyond the half metre allowed below.
    Vector3 exitAt = g.playerCar->component<driftdetactor>()->characterSpawnPoint->transform().position();
    if (kmh > 10) {
      EXPECT_FALSE(g.striderObject->active());  // still in the car, controls on
      // At 60 frames per second, 55 frames stay just short of the one-second wait and ten more go
      // past it.
      w.frames(55);
      EXPECT_FALSE(g.striderObject->active());
      w.frames(10);
    }
    EXPECT_TRUE(g.striderObject->active()) << kmh;
    EXPECT_LT(Vector3::distance(g.striderObject->transform().position(), exitAt), 0.5f) << kmh;
    EXPECT_TRUE(g.playerCar->component<Body>()->isKinematic);
    // Getting out starts the countdown after which an abandoned car is replaced.
    EXPECT_TRUE(g.playerCar->component<checkActive>()->countStart);
  }
}

// Follows one car through its whole cycle: entered, left, held while the player stands at it,
// abandoned, then replaced by a copy. The last part drives another car to show that the
// replacement does not react to the controls.
TEST_F(GameplayTest, AnAbandonedCarIsReplacedAfterTenSecondsUnlessThePlayerStandsAtAVehicle) {
  start();
  press("HUD/CharacterCanvas/carDoorBtn");
  EXPECT_EQ(gm->inControllCar.get(), gm->playerCar.get());
  EXPECT_FALSE(gm->playerCar->component<checkActive>()->countStart);
  seconds(0.5);
  press("HUD/CarCanvas/carDoorBtn2");
  seconds(0.1);
  // A Ref turns false once its object is destroyed, which is how the checks below see the old car
  // go.
  Ref<SceneObject> left = gm->playerCar;
  // Standing at the car's door holds the countdown.
  seconds(12);
  EXPECT_TRUE(left);
  // Walk away, with a jump on the way: landing touches the ground, which is no vehicle. Ten seconds
  // later a fresh copy stands where it was.
  Vector3 where = left->transform().position();
  // The countdown runs from here. The waits add up to 1 + 2 + 6.8 = 9.8 s with the car still
  // there, then 0.4 s more make 10.2 s and it is gone. Had the landing after the jump restarted
  // the count, the car would still stand.
  character().transform().setPosition({40, 0, 40});
  seconds(1);
  character().component<ThirdPersonController>()->jump();
  seconds(2);
  EXPECT_TRUE(left);
  seconds(6.8);
  EXPECT_TRUE(left);
  seconds(0.4);
  EXPECT_FALSE(left);
  auto cars = world.findAll<Torq_CarController>();
  ASSERT_EQ(cars.size(), 1u);
  Torq_CarController& replacement = *cars[0];
  EXPECT_LT(Vector3::distance(replacement.transform().position(), where), 0.5f);
  EXPECT_FALSE(replacement.component<checkActive>()->countStart);
  // It stands as the player left it: engine off, not the package's car to drive.
  seconds(0.5);
  EXPECT_FALSE(replacement.engineRunning);
  EXPECT_FALSE(replacement.canControl);
  // The package keeps its own active vehicle, and spawning a car must not hand that role to the
  // replacement.
  EXPECT_NE(Torq_Settings::of(world).activePlayerVehicle(), &replacement);

  // Driving the parked car's copy leaves the replacement where it stands, its get-out button
  // following the driven car alone.
  standBeside(*world.findPath("City/ParkedCar"));
  press("HUD/CharacterCanvas/statitcCarDoorBtn");
  // The pedal is pressed and not released, so throttle is held for the whole two seconds and would
  // move any car that listens to it.
  ASSERT_TRUE(world.findPath("HUD/CarCanvas/Gas")->component<Button>()->pointerDown());
  seconds(2);
  EXPECT_FLOAT_EQ(replacement.inputs.throttleInput, 0.f);
  EXPECT_LT(Vector3::distance(replacement.transform().position(), where), 0.5f);
  // Lifts only the driven car off the ground. The replacement still stands on its wheels, so a
  // button that listened to it would stay on.
  gm->inControllCar->transform().setPosition({60, 8, 60});
  seconds(0.1);
  EXPECT_FALSE(gm->carDoorBtn2->active());  // in the air, whatever the replacement's wheels touch
}

// The parked car is only deactivated, and a separate copy with a working controller takes its
// exact place. Entering it also parks the player's own car as a kinematic body and turns the
// traffic and minimap over to driving.
TEST_F(GameplayTest, ParkedCarIsSwappedForADrivableCopy) {
  start();
  SceneObject& parked = *world.findPath("City/ParkedCar");
  standBeside(parked);
  EXPECT_TRUE(gm->statitcCarDoorBtn->active());
  EXPECT_EQ(gm->staticCarObject.get(), &parked);
  press("HUD/CharacterCanvas/statitcCarDoorBtn");
  EXPECT_FALSE(parked.active());
  SceneObject* copy = gm->inControllCar.get();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, gm->playerCar.get());
  EXPECT_LT(Vector3::distance(copy->transform().position(), parked.transform().position()), 0.01f);
  EXPECT_TRUE(copy->component<Torq_CarController>()->canControl);
  EXPECT_FALSE(copy->component<Body>()->isKinematic);
  EXPECT_TRUE(gm->playerCar->component<Body>()->isKinematic);  // the player's own car is parked
  EXPECT_EQ(gm->trafficSpawner->camera.get(), gm->_carCamera.get());
  EXPECT_NEAR(gm->miniMapObject->transform().localScale().x, 1.6f, 1e-6f);
  EXPECT_EQ(events.back(), "NewCar_Controller_Activated");
}

TEST_F(GameplayTest, MountingALeaningBikeZeroesTheRotationsZ) {
  start();
  SceneObject& parked = *world.findPath("City/ParkedBike");
  Quaternion lean = Quaternion::euler(5, 70, 12);
  // Set before the character walks up, because the copy takes its rotation from the parked bike at
  // the moment of mounting.
  parked.transform().setRotation(lean);
  standBeside(parked);
  press("HUD/CharacterCanvas/bikeDoorBtn");
  SceneObject* bike = gm->inControllCar.get();
  ASSERT_NE(bike, nullptr);
  Quaternion r = bike->transform().rotation();
  // The rule works on the quaternion's z component, which is set to 0 before normalizing. That is
  // not the same as setting the Euler roll to 0, so the expected value is built from the
  // components.
  Quaternion expected = Quaternion(lean.x, lean.y, 0, lean.w).normalized();
  EXPECT_NEAR(Quaternion::angle(r, expected), 0, 0.5f);
  EXPECT_EQ(gm->staticBikePlayerGet.get(), &parked);
  EXPECT_EQ(bike->component<MotorbikeController>()->bikeRenderer->material, "bike_red");
  // Only the last two events are compared, as earlier ones come from the start. Their order
  // counts.
  std::vector<std::string> tail(events.end() - 2, events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Bike_Controller_Activated", "New_Bike_Controller_Activated"}));
}

// On foot the call must send no event and leave the character as it is. On a bike it must bring
// back the character and the parked bike and switch off the bike camera.
TEST_F(GameplayTest, ForcedExitDismountsTheBikeAndDoesNothingOnFoot) {
  start();
  std::size_t before = events.size();
  gm->ForcedGetOutAllVehicles();
  seconds(1);
  EXPECT_EQ(events.size(), before);
  EXPECT_TRUE(character().active());

  SceneObject& parked = *world.findPath("City/ParkedBike");
  standBeside(parked);
  press("HUD/CharacterCanvas/bikeDoorBtn");
  // Held as a Ref, because the ridden copy is destroyed by the exit and the check below asks
  // whether it still exists.
  Ref<SceneObject> bike = gm->inControllCar;
  seconds(0.5);
  gm->ForcedGetOutAllVehicles();
  seconds(0.2);
  EXPECT_TRUE(character().active());
  EXPECT_FALSE(bike);  // the ridden copy is gone, the parked one is back
  EXPECT_TRUE(parked.active());
  EXPECT_FALSE(gm->bikeCameraObject->active());
}

// The helicopter is one object switched on and off, unlike the bike, whose copy is destroyed.
// After the exit it is levelled at once but keeps its heading of 123 degrees. It then gets time to
// come down, and the parked one reappears where it landed.
TEST_F(GameplayTest, LeavingTheHelicopterInTheAirLevelsItAndParksItOnTheGround) {
  start();
  SceneObject& parked = *world.findPath("City/ParkedHelicopter");
  standBeside(parked);
  press("HUD/CharacterCanvas/helicopterDoorBtn");
  std::vector<std::string> tail(events.end() - 2, events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Helicopter_Controller_Deactivated", "Helicopter_Controller_Activated"}));
  SceneObject& flying = *gm->helicopterController;
  EXPECT_TRUE(flying.activeInScene());
  EXPECT_FALSE(parked.active());
  // Up in the air, tilted.
  flying.transform().setPositionAndRotation(L::kParkedHelicopter + Vector3{0, 20, 0}, Quaternion::euler(10, 123, -8));
  seconds(0.1);
  // Taken before the button is pressed, while the helicopter is still tilted, because levelling it
  // would move the exit point.
  Vector3 exitAt = flying.component<driftdetactor>()->characterSpawnPoint->transform().position();
  press("HUD/HelicopterCanvas/ExitBtn");
  EXPECT_TRUE(character().active());
  EXPECT_LT(Vector3::distance(character().transform().position(), exitAt), 0.5f);
  Vector3 e = flying.transform().eulerAngles();
  EXPECT_NEAR(e.y, 123, 0.5f);
  // Euler angles wrap at 360, so a level helicopter may read slightly above 0 or slightly below
  // 360.
  EXPECT_TRUE(e.x < 0.5f || e.x > 359.5f);
  EXPECT_TRUE(e.z < 0.5f || e.z > 359.5f);
  seconds(15);
  EXPECT_FALSE(flying.active());
  EXPECT_TRUE(parked.active());
  EXPECT_NEAR(parked.transform().position().x, flying.transform().position().x, 0.01f);
  // It was left 20 above its parking place, so a height below 5 shows that the parked one was not
  // put back in mid-air.
  EXPECT_LT(parked.transform().position().y, 5.f);
}

TEST_F(GameplayTest, ReleasingButtonsClearsEveryHeldControl) {
  start();
  // The flags are set by hand on every button of both lists, so one that is skipped when clearing
  // would show.
  for (auto& b : gm->torq_UIs) b->isPressing = true;
  for (auto& b : gm->otherButton) b->isPressing = true;
  gm->stopControllerBtn();
  for (auto& b : gm->torq_UIs) EXPECT_FALSE(b->isPressing);
  for (auto& b : gm->otherButton) EXPECT_FALSE(b->isPressing);
  EXPECT_EQ(events.back(), "AdShowing_After40_seconds");
}

TEST_F(GameplayTest, TrafficRunsAroundTheCameraUnderItsContainer) {
  start();
  seconds(3);
  ASSERT_TRUE(gm->trafficContainer);
  EXPECT_GT(gm->trafficSpawner->activeCount(), 0);
  // The spawner may be below its limit after three seconds but must not go above it.
  EXPECT_LE(gm->trafficSpawner->activeCount(), gm->trafficSpawner->maxActiveVehicles);
}

}  // namespace
}  // namespace cd
