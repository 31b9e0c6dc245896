// Car selection: the lock check, unlocking for good, the one-visit test drive, leaving both ways,
// and the post effect picked by memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "frontend/frontend_fixture.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/packages/camera_effects.h"
#include "platform/presentation.h"
#include "rewards/car_selection.h"
#include "scenes/gameplay_scene.h"

namespace cd {
namespace {

using testing::FrontEnd;

// Drives the garage scene by pressing its buttons, then checks what is shown, what is stored in
// the preferences and what the next scene gets. A world has to exist before any helper is used;
// open() builds one, while tests that need stored values in place first build it by hand and start
// the scene themselves. Cars are reached through the Next button, as a player reaches them. Lock
// state is read from the screen and the stored unlock key is checked apart from it, because a
// test-driven car is playable with nothing stored.
class CarSelection : public FrontEnd {
 protected:
  void open() {
    openScene("carSelection");
    play(1);  // the ads are loaded
  }
  carSelectionManager& manager() { return *world->findFirst<carSelectionManager>(); }
  // Not the mere opposite of locked(): each of the two wants exactly one of the objects active, so
  // a screen with both or neither fails both checks.
  bool playable() { return active("Canvas/Play") && !active("Canvas/Locked"); }
  bool locked() { return !active("Canvas/Play") && active("Canvas/Locked"); }
  // Takes the label of the first active car in line-up order. With no car active it gives an empty
  // string instead of failing on a null object.
  std::string shownName() {
    for (const Ref<SceneObject>& car : manager().allCars)
      if (car->active()) return car->transform().find("Name")->sceneObject().component<Text>()->text();
    return "";
  }
  // Walks forward only, so an n at or below the current count presses nothing. n must be inside
  // the line-up: Next on the last car leaves count as it is, and the loop would never end.
  void showCar(int n) {
    while (manager().count < n) press("Canvas/Next");
  }
};

TEST_F(CarSelection, LineUpIsTheGameplayScenesCarListInOrder) {
  open();
  const std::vector<CarModel>& models = playerCarModels();
  // Has to stop the test on a mismatch, since a longer model list would send showCar() past the
  // last car.
  ASSERT_EQ(manager().allCars.size(), models.size());
  for (std::size_t i = 0; i < models.size(); ++i) {
    showCar(static_cast<int>(i));
    EXPECT_EQ(shownName(), models[i].name) << i;
  }
}

TEST_F(CarSelection, FreshInstallShowsCarZeroPlayableAndCarOneLocked) {
  open();
  EXPECT_EQ(manager().count, 0);
  EXPECT_EQ(shownName(), "Coupe");
  EXPECT_TRUE(playable());
  press("Canvas/Next");
  EXPECT_EQ(manager().count, 1);
  EXPECT_TRUE(locked());
  press("Canvas/Back");
  EXPECT_TRUE(playable());
  press("Canvas/Back");  // at the first car: only the click
  EXPECT_EQ(manager().count, 0);
}

TEST_F(CarSelection, NextOnTheLastCarOnlyClicks) {
  open();
  int last = static_cast<int>(manager().allCars.size()) - 1;
  showCar(last);
  AudioSource* cars = world->findPath("MainData/SoundManager/CarSelectionSound")->component<AudioSource>();
  // Read after the walk to the last car, so the difference below is the sound of the final press
  // alone.
  int before = cars->playCount();
  press("Canvas/Next");
  EXPECT_EQ(manager().count, last);
  EXPECT_TRUE(world->findPath("Garage/Car" + std::to_string(last))->active());
  EXPECT_EQ(cars->playCount(), before + 1);
}

TEST_F(CarSelection, FlagIsSetForCarsFiveAndSixOnly) {
  open();
  std::vector<bool> flags;
  for (int i = 1; i < static_cast<int>(manager().allCars.size()); ++i) {
    showCar(i);
    flags.push_back(manager().flag);
  }
  // Recording starts at car 1, so entry k belongs to car k + 1: the two true entries, at 4 and 5,
  // are cars 5 and 6. The comparison also fixes the line-up at seven cars.
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, true, true}));
}

TEST_F(CarSelection, CancelledAdUnlocksNothing) {
  open();
  showCar(1);
  // Set before the press, so the ad opened by Unlock is the one closed early. The five seconds
  // after it leave time for a wrong unlock to show up.
  world->service<sdk::AdSimulation>().setViewer(sdk::Viewer::Close);
  press("Canvas/Locked/Unlock");
  play(5);
  EXPECT_TRUE(locked());
  EXPECT_FALSE(world->prefs().hasKey(keys::unlockCar(1)));
}

TEST_F(CarSelection, TestDrivenCarGoesIntoPlayAndIsLockedAgainOnReturn) {
  open();
  showCar(4);
  press("Canvas/Locked/TestDrive");
  play(5);
  EXPECT_TRUE(playable());
  // The test drive makes the car playable on screen only; with no unlock key written, the next
  // visit has nothing to find.
  EXPECT_FALSE(world->prefs().hasKey(keys::unlockCar(4)));
  press("Canvas/Play");
  EXPECT_EQ(pref(keys::selectedCar), 4);
  EXPECT_EQ(pref(keys::adShowMore), 5);
  EXPECT_EQ(world->prefs().getString(std::string(keys::fakeScene)), "ModeSelection");
  ASSERT_TRUE(reach("ModeSelection", 6));
  goTo("GamePlay");
  SceneObject* car = world->findFirst<gameManager>()->playerCar.get();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->name(), playerCarModels()[4].name) << "the gameplay scene spawns the test-driven car";

  goTo("carSelection");
  // The scene was built anew, so the car comes from the stored selection, while its lock comes
  // from the unlock key that was never written.
  EXPECT_EQ(manager().count, 4) << "shown from selectedCar";
  EXPECT_TRUE(locked());
  // Left with the arrows and shown again, it is locked too.
  press("Canvas/Back");
  press("Canvas/Next");
  EXPECT_TRUE(locked());
}

TEST_F(CarSelection, BackToTheMenuOwesAnInterstitialAndKeepsTheSelection) {
  open();
  showCar(2);
  press("Canvas/Home");
  EXPECT_EQ(pref(keys::adShowMore), 5);
  // Browsing to a car does not choose it: the selection is still unset after Home, whereas Play in
  // the test-drive case stores the car's index.
  EXPECT_EQ(pref(keys::selectedCar), -1) << "nothing chosen";
  ASSERT_TRUE(reach("MainMenu", 6));
}

TEST_F(CarSelection, SelectedCarOutsideTheLineUpShowsCarZeroWithAWarning) {
  // The world is built by hand because the bad index must be in the preferences before the scene
  // starts and reads it.
  makeWorld();
  world->prefs().setInt(std::string(keys::selectedCar), 42);
  world->startScene(world->scenes().indexOf("carSelection"));
  play(0.1);
  EXPECT_EQ(manager().count, 0);
  EXPECT_EQ(logs("selectedCar 42 is not a car of the line-up; showing car 0", LogLevel::Warning), 1);
}

// The unlock is in the store: a run that reopens the same file finds it.
TEST_F(CarSelection, UnlockSurvivesARestart) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's store.
  fs::path dir = fs::temp_directory_path() / ("cd_cars_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string path = (dir / "prefs.db").string();
  // One call stands for one run of the game. The store is swapped in before the hand-over and the
  // scene start, so both work on the file, and the world is destroyed at the end, before the next
  // call opens the same path.
  auto run = [&](const std::function<void()>& body) {
    makeWorld();
    std::string error;
    auto store = Preferences::open(path, error);
    ASSERT_TRUE(store) << error;
    world->setPreferences(std::move(store));
    world->withHooksHeld([&] { world->scenes().handOver()(*world); });
    world->startScene(world->scenes().indexOf("carSelection"));
    play(1);
    body();
    world.reset();
  };
  run([&] {
    showCar(3);
    EXPECT_TRUE(locked());
    press("Canvas/Locked/Unlock");
    play(5);
    EXPECT_EQ(pref(keys::unlockCar(3)), 5);
    EXPECT_TRUE(playable());
    press("Canvas/Play");
    play(0.1);
  });
  run([&] {
    EXPECT_EQ(manager().count, 3);
    EXPECT_TRUE(playable());
    press("Canvas/Back");
    EXPECT_TRUE(locked()) << "only car 3 was unlocked";
  });
  fs::remove_all(dir);
}

struct MemoryCase {
  int mb;
  bool enhance;
};

TEST_F(CarSelection, PostEffectFollowsTheDevicesMemory) {
  // The limit lies between 4096 and 4097: a device with exactly 4096 MB still gets the colour
  // levels, one megabyte more gets the enhance filter.
  for (MemoryCase c : {MemoryCase{6144, true}, MemoryCase{4097, true}, MemoryCase{4096, false}, MemoryCase{2048, false}}) {
    SCOPED_TRACE(c.mb);
    // Changed before the scene is opened, and the scene is opened again for each case, so every
    // pick is made with the new value.
    settings.memoryMb = c.mb;
    openScene("carSelection");
    SceneObject* camera = world->findPath("GarageCamera");
    EXPECT_EQ(camera->component<EnhanceFilter>()->running(), c.enhance);
    EXPECT_EQ(camera->component<ColourLevels>()->running(), !c.enhance);
  }
}

}  // namespace
}  // namespace cd
