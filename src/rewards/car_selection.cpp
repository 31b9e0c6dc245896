/*
 * Steps through a line-up of cars and keeps the continue button and the locked-car panel in line
 * with the car shown. Moves between cars go through show, which ends in lockCheck, so the two
 * controls follow the stored unlock flags. Rewarded videos call back later: unlockCar stores a
 * flag and checks again, while testDriveDone changes just the controls. Going on to the next scene
 * stores the car shown, and firstFrame reads it back on a later visit. A second component chooses
 * between two post effects by the device's memory.
 */
#include "rewards/car_selection.h"

#include "ads/ads_package_handler.h"
#include "frontend/scene_flow.h"
#include "frontend/sound.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/packages/camera_effects.h"
#include "platform/preferences.h"
#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd {

void carSelectionManager::firstFrame() {
  int selected = world().prefs().getInt(std::string(keys::selectedCar), 0);
  // A stored index may not fit the present line-up: with 5 cars, 5 or -1 falls back to car 0.
  if (selected < 0 || selected >= static_cast<int>(allCars.size())) {
    world().log().warning("selectedCar " + std::to_string(selected) + " is not a car of the line-up; showing car 0");
    selected = 0;
  }
  show(selected);
}

void carSelectionManager::show(int car) {
  for (const Ref<SceneObject>& c : allCars) setActive(c, false);
  count = car;
  // An index outside the line-up leaves no car shown; this also covers an empty line-up, for which
  // firstFrame still passes 0.
  if (count >= 0 && count < static_cast<int>(allCars.size())) setActive(allCars[static_cast<std::size_t>(count)], true);
  lockCheck();
}

void carSelectionManager::lockCheck() {
  // Car 0 is settled here without reading a flag, so it needs no stored unlock.
  if (count <= 0) {
    setActive(nextSceneBtn, true);
    setActive(testDrive, false);
    return;
  }
  flag = count == 5 || count == 6;
  bool unlocked = world().prefs().getInt(keys::unlockCar(count), 0) == keys::kFlagSet;
  setActive(nextSceneBtn, unlocked);
  setActive(testDrive, !unlocked);
}

void carSelectionManager::nextBtn() {
  // The size is cast to int before the subtraction, so an empty line-up gives -1 and not a huge
  // unsigned bound. At the last car the step is skipped but the sound still plays.
  if (count < static_cast<int>(allCars.size()) - 1) show(count + 1);
  carBtn();
}

void carSelectionManager::backBtn() {
  if (count > 0) show(count - 1);
  carBtn();
}

void carSelectionManager::watchVideoToUnlock() {
  if (AdsPackageHandler* ads = AdsPackageHandler::find(world())) {
    Ref<carSelectionManager> self(this);
    // The callback holds a handle and looks the component up again, since the scene may have gone
    // by the time the video ends.
    ads->ShowRewardedVideo([self] {
      if (carSelectionManager* m = self.get()) m->unlockCar();
    });
  }
  btnSound();
}

void carSelectionManager::TestDrive() {
  if (AdsPackageHandler* ads = AdsPackageHandler::find(world())) {
    Ref<carSelectionManager> self(this);
    ads->ShowRewardedVideo([self] {
      if (carSelectionManager* m = self.get()) m->testDriveDone();
    });
  }
  btnSound();
}

void carSelectionManager::unlockCar() {
  world().prefs().setInt(keys::unlockCar(count), keys::kFlagSet);
  lockCheck();
}

// For this visit only: nothing is stored, so the next lock check locks the car again.
void carSelectionManager::testDriveDone() {
  setActive(nextSceneBtn, true);
  setActive(testDrive, false);
}

void carSelectionManager::nextScene() {
  World& w = world();
  w.prefs().setInt(std::string(keys::adShowMore), keys::kFlagSet);
  w.prefs().setInt(std::string(keys::selectedCar), count);
  loadThroughLoadingScene(w, "ModeSelection");
  btnSound();
}

void carSelectionManager::backScene() {
  World& w = world();
  w.prefs().setInt(std::string(keys::adShowMore), keys::kFlagSet);
  loadThroughLoadingScene(w, "MainMenu");
  btnSound();
}

void carSelectionManager::carBtn() {
  if (soundManager* s = soundManager::instance(world())) s->playCarSelectionSound();
}

void carSelectionManager::btnSound() { soundManager::click(world()); }

void carSelectionRam::firstFrame() {
  // The comparison is strict, so a device reporting exactly 4096 gets the colour levels.
  bool high = world().service<sdk::SystemInfo>().systemMemorySize > kHighMemoryMb;
  if (ColourLevels* l = levels.get()) l->setEnabled(!high);
  if (EnhanceFilter* e = enhance.get()) e->setEnabled(high);
}

void registerCarSelectionOperations(OperationRegistry& ops) {
  ops.add<carSelectionManager>("nextBtn", &carSelectionManager::nextBtn);
  ops.add<carSelectionManager>("backBtn", &carSelectionManager::backBtn);
  ops.add<carSelectionManager>("watchVideoToUnlock", &carSelectionManager::watchVideoToUnlock);
  ops.add<carSelectionManager>("TestDrive", &carSelectionManager::TestDrive);
  ops.add<carSelectionManager>("unlockCar", &carSelectionManager::unlockCar);
  ops.add<carSelectionManager>("testDriveDone", &carSelectionManager::testDriveDone);
  ops.add<carSelectionManager>("nextScene", &carSelectionManager::nextScene);
  ops.add<carSelectionManager>("backScene", &carSelectionManager::backScene);
  ops.add<carSelectionManager>("carBtn", &carSelectionManager::carBtn);
  ops.add<carSelectionManager>("btnSound", &carSelectionManager::btnSound);
}

}  // namespace cd
