// Small scene components that request ads from panels and buttons, and the gameplay ad countdown.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class OperationRegistry;
class Text;

class showAD : public Component {
  CD_COMPONENT(showAD)
 public:
  void showBanner1() {}
  void hideBanner();
  void showMediumBanner();
  void hideMediumBanner();
  void showInt();
  void showReward();
};

class requestInt : public Component {
  CD_COMPONENT(requestInt)
 public:
  void showInt();
};

class ShowHideBigBanner : public Component {
  CD_COMPONENT(ShowHideBigBanner)
 public:
  void HideBigBanner();

 protected:
  void enabled() override;
};

class showInterstitial : public Component {
  CD_COMPONENT(showInterstitial)
 public:
  bool map = false;
  Ref<SceneObject> mapObj;
  bool mine = false;
  bool interstial = false;
  bool showBigB = false;
  Ref<SceneObject> phoneCall;

  void hideBigb();
  void ShowIntersial();
  void WatchVideo();
  void EquipWeapon() {}

 protected:
  void enabled() override;
  void disabled() override;
};

class TimerScriptAD : public Component {
  CD_COMPONENT(TimerScriptAD)
 public:
  float myFloat = 60;
  Ref<Text> timer;
  bool showAD = false;
  Ref<SceneObject> adObject;
  bool rateUs = false;

 protected:
  void enabled() override;
  void frame() override;
};

class gameplayInter : public Component {
  CD_COMPONENT(gameplayInter)
 protected:
  void disabled() override;
};

// The operations buttons and scripts may call on the ad components and the online services.
void registerAdOperations(OperationRegistry& ops);

}  // namespace cd
