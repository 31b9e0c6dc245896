#include "vehicles/damage.h"
#include "gameplay/paces.h"

#include <algorithm>

#include "ads/ad_requests.h"
#include "gameplay/cash_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "vehicles/vehicle_common.h"

namespace cd {

// --- DamgerOnMyCar

void DamgerOnMyCar::firstFrame() {
  DamageSystem* hud = world().findFirst<DamageSystem>(true);
  damageSystem = hud;
  LoadHealth();
  // The HUD follows the vehicle the player is in. Any other vehicle starting (a car put back where
  // the player left it, while the player rides or flies another) would take the panel from it;
  // on foot the HUD is hidden, and a wrecked car starting then would slow the game with its panel
  // out of sight. Getting in binds the car.
  if (hud && drivenByPlayer()) hud->SetCarDamageSystem(this);
}

bool DamgerOnMyCar::drivenByPlayer() const {
  gameManager* gm = gameManager::instance(world());
  if (!gm) return false;
  SceneObject* walker = gm->striderObject.get();
  if (walker && walker->activeInScene()) return false;
  return gm->inControllCar.get() == &sceneObject();
}

void DamgerOnMyCar::collided(const Collision& collision) {
  float speed = collision.relativeVelocity.magnitude();
  if (speed < kMinImpactSpeed) return;
  if (collision.sceneObject && collision.sceneObject->layer() == layers::byName("Enemy")) return;
  // An impact at 50 m/s takes 2 points; one at exactly 20 passes the check above and takes 0.8.
  ApplyDamage(speed / kImpactDivisor);
}

// Clamping comes first so that the gauge and the stored value stay between 0 and maxHealth: 80
// repaired by 50 ends at 100.
void DamgerOnMyCar::changeHealth(float to) {
  currentHealth = std::clamp(to, 0.f, maxHealth);
  if (DamageSystem* hud = damageSystem.get()) hud->UpdateDamageGauge(currentHealth, maxHealth);
  SaveHealth();
}

void DamgerOnMyCar::ApplyDamage(float amount) { changeHealth(currentHealth - amount); }

// The pace follows the wrecked panel, which the health update hides once the car is whole again.
void DamgerOnMyCar::RepairDamage(float amount) { changeHealth(currentHealth + amount); }

void DamgerOnMyCar::SaveHealth() {
  Preferences& prefs = world().prefs();
  prefs.setFloat(keys::health(carID), currentHealth);
  prefs.save();
}

void DamgerOnMyCar::LoadHealth() { currentHealth = world().prefs().getFloat(keys::health(carID), maxHealth); }

// --- DamageSystem

void DamageSystem::firstFrame() {
  world().instance<DamageSystem>() = this;
  Ref<DamageSystem> self(this);
  if (Button* b = repairWithCoinsButton.get()) b->onClick().addListener([self] {
      if (self) self->RepairWithCoins();
    });
  if (Button* b = repairWithAdButton.get()) b->onClick().addListener([self] {
      if (self) self->RepairWithAd();
    });
  setShown(notEnoughCoinsText, false);
  setActive(damagePanel, false);
  // A vehicle bound before the HUD first showed (got into on the same frame) keeps its panel.
  if (currentCarDamageSystem) UpdateDamagePanelVisibility();
}

// Null unbinds the vehicle but leaves the panel and the game speed as they were; followOnFoot is
// the call that takes them back.
void DamageSystem::SetCarDamageSystem(DamgerOnMyCar* carDamageSystem) {
  currentCarDamageSystem = carDamageSystem;
  if (carDamageSystem) UpdateDamageGauge(carDamageSystem->currentHealth, carDamageSystem->maxHealth);
  UpdateDamagePanelVisibility();
}

void DamageSystem::followOnFoot(DamgerOnMyCar* own) {
  currentCarDamageSystem = own;
  SceneObject* panel = damagePanel.get();
  if (!panel || !panel->active()) return;
  panel->setActive(false);
  world().pace().close(paces::wreckedPanel);
}

void DamageSystem::UpdateDamageGauge(float currentHealth, float maxHealth) {
  if (Image* gauge = damageGauge.get()) gauge->setFillAmount(1 - currentHealth / maxHealth);
  UpdateDamagePanelVisibility();
}

void DamageSystem::UpdateDamagePanelVisibility() {
  DamgerOnMyCar* car = currentCarDamageSystem.get();
  SceneObject* panel = damagePanel.get();
  if (!car || !panel) return;
  world().log().info(formatNumber(car->currentHealth));
  if (car->currentHealth <= 0) {
    world().log().info("1");
    world().pace().open(paces::wreckedPanel);
    panel->setActive(true);
  } else {
    world().log().info("2");
    world().pace().close(paces::wreckedPanel);
    panel->setActive(false);
  }
}

void DamageSystem::RepairWithCoins() {
  CashManager& wallet = CashManager::Instance(world());
  int coins = wallet.Coins();
  DamgerOnMyCar* car = currentCarDamageSystem.get();
  if (coins >= repaireAmount && car) {
    wallet.setCoins(addCoins(coins, -static_cast<long long>(repaireAmount)));
    car->RepairDamage(repairAmount * car->maxHealth);
    setShown(notEnoughCoinsText, false);
  } else {
    setShown(notEnoughCoinsText, true);
  }
}

void DamageSystem::RepairWithAd() {
  requestInterstitial(world());
  if (DamgerOnMyCar* car = currentCarDamageSystem.get()) car->RepairDamage(repairAmount * car->maxHealth);
}

// --- DestrOnNoHealth

void DestrOnNoHealth::DestryMe() { world().destroy(sceneObject()); }
void DestrOnNoHealth::ActivateMe() { sceneObject().setActive(true); }

}  // namespace cd
