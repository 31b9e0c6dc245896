/*
 * Burns a vehicle's fuel while the player drives it, stores the level per car, and runs the HUD's
 * out-of-fuel panel with its paid and ad refills. The tank changes the level, then redraws the
 * gauge and saves. The HUD polls its bound tank after each frame and opens or closes the panel
 * together with the game's pace. The two share isFill: the HUD clears it on opening the panel, and
 * a refill sets it again so that polling resumes.
 */
#include "vehicles/fuel.h"
#include "gameplay/paces.h"

#include <algorithm>

#include "ads/ad_requests.h"
#include "gameplay/cash_manager.h"
#include "gameplay/keys.h"
#include "platform/packages/vehicle.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "vehicles/vehicle_common.h"

namespace cd {

// --- FuelTank

void FuelTank::firstFrame() {
  // The search includes inactive objects, so the tank finds a HUD that is still hidden.
  fuelSystem = world().findFirst<FuelSystem>(true);
  LoadFuel();
  UpdateFuelGauge();
}

void FuelTank::frame() {
  // 1.-2. Only the player's driving burns fuel: a parked car settling or a summoned one falling
  // onto the ground moves without anyone at the wheel.
  Torq_CarController* car = component<Torq_CarController>();
  if (!car) return;
  bool driven = car->canControl && Torq_Settings::of(world()).activePlayerVehicle() == car;
  if (!driven || car->speed() < kMinBurnSpeed || isFuelDepleted) return;
  // 3.
  fuelFillAmount = std::max(fuelFillAmount - world().time().frameTime * fuelConsumptionRate, 0.f);
  // 4.
  UpdateFuelGauge();
  SaveFuel();
  // 5.
  if (fuelFillAmount <= 0) {
    fuelFillAmount = 0;
    // Stops the burning above, so the callback runs once per emptying. RefillFuel clears the flag.
    isFuelDepleted = true;
    if (OnFuelDepleted) OnFuelDepleted();
  }
}

// Leaves isFuelDepleted and the callback alone; those belong to frame().
void FuelTank::ConsumeFuel(float amount) {
  fuelFillAmount = std::max(fuelFillAmount - amount, 0.f);
  UpdateFuelGauge();
  SaveFuel();
}

void FuelTank::RefillFuel(float amount) {
  // Anything above capacity is lost: a tank at 70% given half a tank ends at 100%, not 120%.
  fuelFillAmount = std::min(fuelFillAmount + amount, kCapacity);
  isFuelDepleted = fuelFillAmount <= 0;
  UpdateFuelGauge();
  SaveFuel();
  if (FuelSystem* hud = fuelSystem.get()) hud->isFill = true;
}

void FuelTank::UpdateFuelGauge() {
  FuelSystem* hud = fuelSystem.get();
  if (Image* gauge = hud ? hud->fuelGauge.get() : nullptr) gauge->setFillAmount(fuelFillAmount / kCapacity);
}

const std::string& FuelTank::fuelKey() {
  // Saving happens on every burning frame, so the key is kept until carID changes. keyMade_ covers
  // the first call, when an empty carID would already equal an empty keyFor_.
  if (!keyMade_ || carID != keyFor_) {
    keyFor_ = carID;
    key_ = keys::fuel(carID);
    keyMade_ = true;
  }
  return key_;
}

void FuelTank::SaveFuel() {
  Preferences& prefs = world().prefs();
  prefs.setFloat(fuelKey(), fuelFillAmount);
  prefs.save();
}

// A car with no stored level starts with a full tank.
void FuelTank::LoadFuel() { fuelFillAmount = world().prefs().getFloat(fuelKey(), kCapacity); }

// --- FuelSystem

void FuelSystem::firstFrame() { world().instance<FuelSystem>() = this; }

void FuelSystem::enabled() {
  isFill = true;
  setShown(notEnoughCoinsText, false);
  // Enabling can happen many times, but the listeners must be added once: a second set would
  // charge for two refills on one press.
  if (listening_) return;
  listening_ = true;
  Ref<FuelSystem> self(this);
  if (Button* b = refillWithCoinsButton.get()) b->onClick().addListener([self] {
      if (self) self->RefillFuelWithCoins();
    });
  if (Button* b = refillWithAdButton.get()) b->onClick().addListener([self] {
      if (self) self->RefillFuelWithAd();
    });
}

void FuelSystem::afterFrame() { CheckFuelLevel(); }

void FuelSystem::CheckFuelLevel() {
  FuelTank* tank = fuelTank.get();
  // Once the panel is open, isFill is false and this returns early, so the pace is not opened
  // again each frame.
  if (!tank || !isFill) return;
  if (tank->fuelFillAmount <= 0) {
    world().pace().open(paces::outOfFuelPanel);
    setActive(fuelPanel, true);
    isFill = false;
  } else {
    setActive(fuelPanel, false);
    world().pace().close(paces::outOfFuelPanel);
  }
}

void FuelSystem::UpdateFuelGauge() {
  FuelTank* tank = fuelTank.get();
  if (Image* gauge = fuelGauge.get(); gauge && tank) gauge->setFillAmount(tank->fuelFillAmount / FuelTank::kCapacity);
}

// Without a bound tank a refill press does nothing: no coins are taken and no ad is asked for.
void FuelSystem::RefillFuelWithCoins() {
  FuelTank* tank = fuelTank.get();
  if (!tank) return;
  CashManager& wallet = CashManager::Instance(world());
  int coins = wallet.Coins();
  // A balance of exactly reCash is enough.
  if (coins < reCash) {
    setShown(notEnoughCoinsText, true);
    return;
  }
  setActive(fuelPanel, false);
  // refillAmount is a fraction of capacity, so 0.5 would add half a tank.
  tank->RefillFuel(refillAmount * FuelTank::kCapacity);
  setShown(notEnoughCoinsText, false);
  world().pace().close(paces::outOfFuelPanel);
  wallet.setCoins(addCoins(coins, -static_cast<long long>(reCash)));
}

void FuelSystem::RefillFuelWithAd() {
  FuelTank* tank = fuelTank.get();
  if (!tank) return;
  requestInterstitial(world());
  setActive(fuelPanel, false);
  tank->RefillFuel(refillAmount * FuelTank::kCapacity);
  world().pace().close(paces::outOfFuelPanel);
}

}  // namespace cd
