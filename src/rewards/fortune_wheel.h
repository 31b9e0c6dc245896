// The spin-and-win wheel: prize segments with trigger areas ringed by lamps, a fixed pointer and
// pegs that tick against it. A spin is an eased rotation driven frame by frame; the prize is the
// segment whose trigger area the pointer entered last when the wheel comes to rest.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/curve.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace cd {
class AudioSource;
class Button;
class OperationRegistry;
class SpriteRenderer;
class Text;
}  // namespace cd

namespace cd::Brindle {

class TimerForSpin;
class WheelPart;
class DotLight;

// The wheel's tunable data, set up in the scene.
class FortuneWheelConfig : public Component {
  CD_COMPONENT(FortuneWheelConfig)
 public:
  std::vector<int> prizes = std::vector<int>(8, 0);  // coins by segment; its length is the segment count
  std::string tingSound;
  int speedMultiplier = 0;  // whole turns added to every spin
  int duration = 0;         // seconds
  AnimationCurve animationCurve;
  std::array<std::string, 2> illuminatiDots;  // lamp off, lamp on
  Ref<SceneObject> Audio;
  bool timedTurn = false;

  static FortuneWheelConfig* Instance(World& w);
  // The number with thousands separators and no decimals ("12,500").
  static std::string GetValueFormated(int val);

 protected:
  void firstFrame() override;
};

class FortuneWheel : public Component {
  CD_COMPONENT(FortuneWheel)
 public:
  static constexpr const char* COINS_COUNT = "COINS_COUNT";
  static constexpr int kTickSources = 5;
  static constexpr float kCountUpSeconds = 1.5f;
  static constexpr float kWinSeconds = 2.5f;
  static constexpr float kOfferSeconds = 2.f;

  static FortuneWheel* instance(World& w) { return w.instance<FortuneWheel>().get(); }
  static FortuneWheel* Instance(World& w);

  Ref<Button> spinButton;
  Ref<Button> closeButton;  // the panel's close, not offered while the wheel turns
  Ref<Text> coinsText;
  Ref<Text> selectedText;
  Ref<TimerForSpin> timer4Spin;
  Ref<SceneObject> wheelToRotate;
  Ref<SceneObject> wheelPartsParent;
  Ref<SceneObject> lightsParent;
  Ref<SceneObject> winParticles;
  Ref<SceneObject> Audio;
  int count = 0;
  int cost = 0;
  std::vector<Ref<AudioSource>> audSource;
  std::vector<Ref<WheelPart>> wheelParts;
  std::vector<Ref<DotLight>> lightObjs;
  std::array<std::string, 2> dots;
  bool spinning = false;
  float anglePerReward = 0;
  float anglePerLight = 0;
  Ref<SceneObject> data;
  Ref<SceneObject> obj;  // the double-the-prize offer

  int Coins() const { return _coins; }
  void setCoins(int v);
  int SelectedReward() const { return _selectReward; }
  void setSelectedReward(int v);
  int rewardCount() const;
  int lightCount() const { return static_cast<int>(lightObjs.size()); }
  int targetToStopOn();
  // The coins of the segment selected now.
  int selectedPrize() const;

  void StartSpin();
  void watch2X();
  void doubleCoin();
  void PlayHitClip();
  void HitStart(SpriteRenderer* sp);
  void spinbtnsound();
  void Exitbtnsound();
  void AnimateWheel(bool playAnim);

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
  void appPaused(bool paused) override;

 private:
  Routine idle(std::string a, std::string b);
  Routine chaser(int k);
  Routine spin(float time, float angle);
  Routine winEffect();
  Routine countUp(Ref<Text> l, int g, int h);
  Routine offer();
  // The end of a settling: the lamps blink again, the buttons are offered, the counter is handed
  // the prize and the selection goes back to segment 0.
  void handOver();
  void setLamp(int m, const std::string& sprite);
  // Whether the spin and close buttons can be pressed: not from the start of a spin until its
  // prize is handed over, so that neither a close nor another spin cuts it off.
  void offerButtons(bool offered);

  int _selectReward = 0;
  int _coins = 0;
  int wonPrize_ = 0;  // the prize of the latest spin, which its doubling pays
  bool handOverDue_ = false;  // a spin has ended and its prize is not handed over yet
};

// A prize segment: its trigger area selects it when the pointer enters.
class WheelPart : public Component {
  CD_COMPONENT(WheelPart)
 public:
  Ref<SpriteRenderer> spRend;
  Ref<Text> valueText;
  std::vector<Ref<Component>> pointCollider;  // its pegs; nothing reads them
  int myIndex = 0;

  void triggerEntered2D(Collider2D& other) override;

 protected:
  void firstFrame() override;
};

// A peg: ticks when the pointer's collider hits it.
class DotForSound : public Component {
  CD_COMPONENT(DotForSound)
 public:
  Ref<SpriteRenderer> pointSprite;

  void collided2D(const Collision2D& collision) override;

 protected:
  void created() override;
};

// A lamp of the ring.
class DotLight : public Component {
  CD_COMPONENT(DotLight)
 public:
  Ref<SpriteRenderer> spRend;
};

// Sets the drawing order of the renderer on its own object before its first frame.
class SetSortOrder : public Component {
  CD_COMPONENT(SetSortOrder)
 public:
  int layerID = 0;

 protected:
  void firstFrame() override;
};

void registerFortuneWheelOperations(OperationRegistry& ops);

}  // namespace cd::Brindle
