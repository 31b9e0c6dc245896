// The nitro add-on of a player car, and the vehicle camera that lets a boost widen its view.
#pragma once

#include "platform/packages/vehicle.h"

namespace cd {

class Torq_Nos : public Torq_VehicleComponent {
  CD_COMPONENT(Torq_Nos)
 public:
  static constexpr float kDrainPerSecond = 0.7f;
  static constexpr float kBoostFieldOfView = 70.f;
  static constexpr float kRefillSeconds = 5.f;  // added at once by a refill
  static constexpr float kLeastBoost = 0.1f;     // seconds: a tank at or below this gives none

  bool nosInUse = false;
  float torqueMultiplier = 1.5f;
  float amount = 1;        // tank level, as a fraction of durationTime
  float durationTime = 1;  // capacity, seconds of boost
  float timer = 3;         // boost left
  float regenerateTime = 2;
  float regenerateTimer = 1;
  float regenerateRate = 1;
  float count = 0;  // how long the effects have lingered
  bool flag = false;
  bool oneTime = false;

  void checkNosAttributes();
  void ActivateNosEffects();
  void DeactivateNosEffects();
  void RegenerateTheNos();
  void nosUpdate();
  void resetNosValue();
  void Reload() override { nosInUse = false; }

 protected:
  void frame() override;
};

// The vehicle camera as the game extends it: while no boost effect is on, the view eases back to
// at most 50 degrees; during one the boost drives it.
class Torq_NosCamera : public Torq_Camera {
  CD_COMPONENT(Torq_NosCamera)
 public:
  static constexpr float kCalmFieldOfView = 50.f;

 protected:
  void updateFieldOfView(float speedKmh) override;
};

}  // namespace cd
