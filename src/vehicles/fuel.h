// Fuel: the tank on each vehicle burns while it is driven and is kept per vehicle in the
// preference store; the fuel HUD shows the bound tank and offers the two refills when it is dry.
#pragma once

#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Button;
class FuelSystem;
class Image;
class Text;

class FuelTank : public Component {
  CD_COMPONENT(FuelTank)
 public:
  static constexpr float kCapacity = 100;
  static constexpr float kMinBurnSpeed = 5;  // km/h

  float fuelFillAmount = 100;
  float fuelConsumptionRate = 1;  // units per game second while driven
  std::function<void()> OnFuelDepleted;
  bool isFuelDepleted = false;
  std::string carID = "playerCar";
  Ref<FuelSystem> fuelSystem;

  void ConsumeFuel(float amount);
  void RefillFuel(float amount);
  void UpdateFuelGauge();
  void SaveFuel();
  void LoadFuel();

 protected:
  void firstFrame() override;
  void frame() override;

 private:
  // The tank's preference key, kept while carID stays what it was made from (saved every frame of
  // a drive).
  const std::string& fuelKey();
  std::string keyFor_, key_;
  bool keyMade_ = false;
};

class FuelSystem : public Component {
  CD_COMPONENT(FuelSystem)
 public:
  static FuelSystem* Instance(World& w) { return w.instance<FuelSystem>().get(); }

  Ref<FuelTank> fuelTank;  // rebound every frame by the vehicle HUD
  Ref<Image> fuelGauge;
  Ref<SceneObject> fuelPanel;
  Ref<Button> refillWithCoinsButton, refillWithAdButton;
  Ref<Text> notEnoughCoinsText;
  float refillAmount = 0.5f;  // of a full tank
  int reCash = 0;             // set in the scene
  bool isFill = true;

  void CheckFuelLevel();
  void UpdateFuelGauge();
  void RefillFuelWithCoins();
  void RefillFuelWithAd();

 protected:
  void firstFrame() override;
  void enabled() override;
  void afterFrame() override;

 private:
  bool listening_ = false;
};

}  // namespace cd
