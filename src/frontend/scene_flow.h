// The scene chain: the loading scene every change goes through, the two splash bars of the start-up
// scenes, the animated logo, and the start-up switch that brings up the objects that live for the
// whole run.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class Image;
class OperationRegistry;
class Text;
class World;

// Hands a scene change over: stores the target under "fakeScene", then loads "FakeLoading".
void loadThroughLoadingScene(World& w, const std::string& target);

// Nearest whole number, an exact half going to the even neighbour.
long roundHalfEven(double v);

// The loading scene: fills its bar in five game seconds, asks for the interstitial owed by the
// scene before ("adShowMore" 5) at 85 %, then loads the stored target.
class fakeLoadingScreen : public Component {
  CD_COMPONENT(fakeLoadingScreen)
 public:
  Ref<Image> fillBar;
  bool oneTime = false;
  bool single = false;
  Ref<SceneObject> adIsLoading;

 protected:
  void firstFrame() override;
  void frame() override;
};

// The second start-up scene's bar: full in five game seconds, then build index 2.
class splashScene : public Component {
  CD_COMPONENT(splashScene)
 public:
  Ref<Image> fillBar;
  bool oneTime = false;
  bool single = false;

 protected:
  void firstFrame() override;
  void frame() override;
};

// The third start-up scene's bar with its percentage: full in five game seconds, then "MainMenu".
class splashScreen : public Component {
  CD_COMPONENT(splashScreen)
 public:
  Ref<Image> fillBar;
  Ref<Text> fillBarPercentage;
  bool oneTime = false;
  bool single = false;

 protected:
  void firstFrame() override;
  void frame() override;
};

// The animated logo: cycles four pictures every 0.3 game seconds and fills its own bar.
class logoManager : public Component {
  CD_COMPONENT(logoManager)
 public:
  static constexpr float kFrameSeconds = 0.3f;

  Ref<Image> BG;
  std::vector<std::string> allSprites;  // at least four
  Ref<Image> fillBar;

 protected:
  void firstFrame() override;
  void frame() override;

 private:
  Routine animate();
  void show(std::size_t picture);
};

// Brings up `MainData` (the objects kept for the whole run) before the first frame.
class startUp : public Component {
  CD_COMPONENT(startUp)
 public:
  Ref<SceneObject> MainData;

 protected:
  void firstFrame() override;
};

}  // namespace cd
