// Car selection: one car of the line-up shown at a time, car 0 always playable, the others
// unlocked for good by a rewarded ad or taken for one test drive; and the scene's post effect
// picked by the device's memory.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class ColourLevels;
class EnhanceFilter;
class OperationRegistry;

class carSelectionManager : public Component {
  CD_COMPONENT(carSelectionManager)
 public:
  std::vector<Ref<SceneObject>> allCars;  // entry i is car i
  int count = 0;                         // the car shown
  Ref<SceneObject> nextSceneBtn;
  Ref<SceneObject> testDrive;  // the locked-car panel
  bool flag = false;

  void nextBtn();
  void backBtn();
  void watchVideoToUnlock();
  void TestDrive();
  void unlockCar();
  void testDriveDone();
  void nextScene();
  void backScene();
  void carBtn();
  void btnSound();

 protected:
  void firstFrame() override;

 private:
  void show(int car);
  void lockCheck();
};

// Above this much memory (MB) the scene gets the image-enhancement effect, else the colour levels.
class carSelectionRam : public Component {
  CD_COMPONENT(carSelectionRam)
 public:
  static constexpr int kHighMemoryMb = 4096;

  Ref<EnhanceFilter> enhance;
  Ref<ColourLevels> levels;

 protected:
  void firstFrame() override;
};

// Marks a car of the line-up.
class CarsData : public Component {
  CD_COMPONENT(CarsData)
};

void registerCarSelectionOperations(OperationRegistry& ops);

}  // namespace cd
