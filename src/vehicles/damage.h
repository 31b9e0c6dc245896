// Vehicle health: worn down by hard impacts, kept per vehicle in the preference store, and the
// damage HUD with its wrecked panel and the two repairs.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Button;
class DamageSystem;
class Image;
class Text;

// On each vehicle.
class DamgerOnMyCar : public Component {
  CD_COMPONENT(DamgerOnMyCar)
 public:
  // Impacts slower than this (relative speed, m/s) deal nothing; faster ones deal speed / 25.
  static constexpr float kMinImpactSpeed = 20.f;
  static constexpr float kImpactDivisor = 25.f;

  float maxHealth = 100;
  float currentHealth = 100;  // loaded when the vehicle starts
  Ref<DamageSystem> damageSystem;
  std::string carID;

  void ApplyDamage(float amount);
  // Puts the game back to normal speed, then heals.
  void RepairDamage(float amount);
  void SaveHealth();
  void LoadHealth();

  void collided(const Collision& collision) override;

 protected:
  void firstFrame() override;

 private:
  void changeHealth(float to);
  bool drivenByPlayer() const;
};

// Once, on the gameplay HUD.
class DamageSystem : public Component {
  CD_COMPONENT(DamageSystem)
 public:
  static DamageSystem* Instance(World& w) { return w.instance<DamageSystem>().get(); }
  // The instance, or before it has started, the scene's HUD (inactive included).
  static DamageSystem* find(World& w) {
    DamageSystem* d = Instance(w);
    return d ? d : w.findFirst<DamageSystem>(true);
  }

  Ref<DamgerOnMyCar> currentCarDamageSystem;
  Ref<Image> damageGauge;  // fill = damage taken
  Ref<SceneObject> damagePanel;
  Ref<Button> repairWithCoinsButton, repairWithAdButton;
  Ref<Text> notEnoughCoinsText;
  float repairAmount = 0.5f;  // fraction of maxHealth one repair restores
  int repaireAmount = 1000;   // coin price of a repair

  void SetCarDamageSystem(DamgerOnMyCar* carDamageSystem);
  // The player is on foot: the character's own health (or nothing) is bound. A wrecked car left
  // behind takes its panel and its slowed game with it.
  void followOnFoot(DamgerOnMyCar* own);
  void UpdateDamageGauge(float currentHealth, float maxHealth);
  void UpdateDamagePanelVisibility();
  void RepairWithCoins();
  void RepairWithAd();

 protected:
  void firstFrame() override;
};

// Lets scene events destroy or re-activate the object it sits on.
class DestrOnNoHealth : public Component {
  CD_COMPONENT(DestrOnNoHealth)
 public:
  void DestryMe();
  void ActivateMe();
};

}  // namespace cd
