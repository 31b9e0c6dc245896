/*
 * Links guns to the rest of the character's controls. Equipping and putting away change the
 * inventory and then the ability buttons, with isWeapon recording whether a gun is the reason they
 * are hidden; carDetector reads that flag before it touches the same buttons. Gun unlocks go
 * through the preferences, so they are read back whenever a slot is enabled. Firing is polled each
 * frame while the button is held: the shooter's canShoot gates each shot, then a target is
 * searched for and the shot is aimed.
 */
#include "character/weapons.h"

#include "ads/ad_requests.h"
#include "character/abilities.h"
#include "character/car_detector.h"
#include "gameplay/keys.h"
#include "platform/packages/character_ai.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/world.h"
#include "world/scene_utilities.h"

namespace cd {

// --- shootingItemManager

void shootingItemManager::created() {
  if (!inventoryManager) inventoryManager = component<ItemManager>();
}

void shootingItemManager::equipGun(int ID) {
  // A bad id returns before the ad is requested and before the buttons are hidden, so nothing
  // changes but the log.
  if (ID < 0 || ID >= static_cast<int>(itemListData.size())) {
    world().log().warning("shootingItemManager: no gun " + std::to_string(ID));
    return;
  }
  requestInterstitial(world());
  if (ItemManager* im = inventoryManager.get()) {
    im->unequipItemOfEquipArea(0, true);
    im->equipItemToEquipArea(0, 0, itemListData[static_cast<std::size_t>(ID)], false, false);
  }
  DeactivateObjects();
}

void shootingItemManager::unEquip() {
  requestInterstitial(world());
  putAwayGun();
}

void shootingItemManager::putAwayGun() {
  if (ItemManager* im = inventoryManager.get()) im->unequipItemOfEquipArea(0, true);
  // Everything is shown first, then hidden again at a vehicle door. The second step uses the
  // variant that leaves isWeapon false, so carDetector brings the buttons back when the character
  // leaves the door.
  ActivateObjects();
  if (carDetector* doors = sceneObject().componentInChildren<carDetector>(); doors && doors->holdsVehicle())
    DeactivateObjects1();
}

void shootingItemManager::showButtons(bool show) {
  setActive(fastRun, show);
  setActive(SuperPunch, show);
  setActive(DogBallThrow, show);
}

void shootingItemManager::DeactivateObjects() {
  isWeapon = true;
  DeactivateObjects1();
}

void shootingItemManager::ActivateObjects() {
  isWeapon = false;
  ActivateObjects1();
}

void shootingItemManager::DeactivateObjects1() {
  showButtons(false);
  // A sprint under way must be ended here, since hiding its button does not by itself clear
  // isRunning.
  if (FastRun* sprint = component<FastRun>()) sprint->Run(false);
}

void shootingItemManager::ActivateObjects1() { showButtons(true); }

// --- rewardVideo

std::string rewardVideo::key() const { return keys::unlockItem(ID, itemNum); }

bool rewardVideo::unlocked() const { return world().prefs().getInt(key(), 0) == keys::kFlagSet; }

void rewardVideo::enabled() {
  // This only ever hides the lock; a slot that is still locked keeps the state the scene gave it.
  if (unlocked()) setActive(locked, false);
}

void rewardVideo::watchVideo() {
  // An unlocked gun skips the ad and runs the reward at once, so rewardFunction runs on each
  // press, not only on the first unlock.
  if (unlocked()) {
    showAD();
    return;
  }
  // The slot may be gone by the time the ad is earned, so the callback holds a Ref and checks it
  // rather than keeping a bare pointer.
  Ref<rewardVideo> self(this);
  requestRewarded(world(), [self] {
    if (rewardVideo* r = self.get()) r->showAD();
  });
}

void rewardVideo::showAD() {
  // Stored before the reward runs, so whatever rewardFunction calls already finds the gun
  // unlocked.
  world().prefs().setInt(key(), keys::kFlagSet);
  rewardFunction.invoke();
  setActive(locked, false);
}

// --- gunID

void gunID::disabled() {
  if (sceneObject().beingDestroyed()) return;  // the scene is going: nothing to show
  // All pictures go off before one comes on. With three pictures, an ID of 3 or -1 leaves none
  // showing.
  for (const Ref<SceneObject>& picture : allImages) setActive(picture, false);
  if (ID >= 0 && ID < static_cast<int>(allImages.size())) setActive(allImages[static_cast<std::size_t>(ID)], true);
}

// --- AimController

void AimController::AimFalse() {
  if (ShooterManager* s = shooterManager.get(); s && s->alwaysAiming) s->setAlwaysAiming(false);
}

void AimController::showAD() { requestInterstitial(world()); }

// --- FireButton

void FireButton::created() {
  if (!hold) hold = component<newButton>();
}

void FireButton::frame() {
  if (newButton* b = hold.get(); b && b->isPressing) fire();
}

Vector3 FireButton::aimPoint(const HealthController& target) const {
  // The middle of what can be hit: a walking enemy's body, else the target's own shape.
  if (auto* ai = dynamic_cast<const AICharacter*>(&target)) return ai->body().position() + Vector3::up() * aimHeight;
  if (auto* shape = target.sceneObject().componentInChildren<Collider>()) return shape->bounds().center();
  return target.transform().position() + Vector3::up() * aimHeight;
}

HealthController* FireButton::nearestEnemyInSight() const {
  ShooterManager* s = shooter.get();
  ItemManager* items = s ? s->itemManager.get() : nullptr;
  const InventoryItem* gun = items ? items->equippedItem(0) : nullptr;
  if (!gun) return nullptr;
  Vector3 eye = s->muzzle();
  HealthController* best = nullptr;
  // Starts at the gun's reach and shrinks with each find. With a reach of 50 and an enemy seen at
  // 30, one at 40 is dropped before any ray is cast.
  float bestDistance = gun->range;
  for (SceneObject* o : world().findAllWithTag(enemyTag)) {
    HealthController* enemy = o->componentInChildren<HealthController>();
    if (!enemy || enemy->isDead()) continue;
    Vector3 at = aimPoint(*enemy);
    float d = Vector3::distance(eye, at);
    // The lower limit also protects the division by d in the ray's direction.
    if (d > bestDistance || d < 1e-4f) continue;
    // In sight: the first solid thing on the line to it is the enemy itself.
    bool seen = false;
    // The extra 0.5 carries the ray past the aim point, in case the enemy's surface lies just
    // behind it.
    for (const RaycastInfo& h : Physics::of(world()).raycastAll(eye, (at - eye) / d, d + 0.5f, s->damageLayers)) {
      // The shooter's own colliders are skipped; the next hit settles the matter through the
      // break, which relies on hits coming nearest first. No hit at all counts as not seen.
      if (h.sceneObject().componentInParent<ShooterManager>() == s) continue;
      seen = h.sceneObject().componentInParent<HealthController>() == enemy;
      break;
    }
    if (!seen) continue;
    best = enemy;
    bestDistance = d;
  }
  return best;
}

void FireButton::fire() {
  ShooterManager* s = shooter.get();
  // Tested before the search, so a held button does not cast rays in frames when no shot can be
  // made.
  if (!s || !s->canShoot()) return;
  HealthController* enemy = nearestEnemyInSight();
  if (!enemy) {
    s->fire();
    return;
  }
  Vector3 at = aimPoint(*enemy);
  Vector3 toward = at - s->transform().position();
  // Flattened so the character turns without leaning: (3, 1.2, 4) becomes (3, 0, 4). A target
  // straight above or below leaves no heading, and the turn is skipped. The shot itself still goes
  // to the full point.
  toward.y = 0;
  if (toward.sqrMagnitude() > 1e-6f) s->transform().setRotation(Quaternion::lookRotation(toward));
  s->fireAt(at);
}

// --- operations

void registerWeaponOperations(OperationRegistry& ops) {
  // These strings are what callers use to find the methods, so renaming one breaks whatever calls
  // it by the old name.
  ops.add<shootingItemManager>("equipGun", &shootingItemManager::equipGun);
  ops.add<shootingItemManager>("unEquip", &shootingItemManager::unEquip);
  ops.add<shootingItemManager>("ActivateObjects", &shootingItemManager::ActivateObjects);
  ops.add<shootingItemManager>("DeactivateObjects", &shootingItemManager::DeactivateObjects);
  ops.add<shootingItemManager>("ActivateObjects1", &shootingItemManager::ActivateObjects1);
  ops.add<shootingItemManager>("DeactivateObjects1", &shootingItemManager::DeactivateObjects1);
  ops.add<rewardVideo>("watchVideo", &rewardVideo::watchVideo);
  ops.add<rewardVideo>("showAD", &rewardVideo::showAD);
  ops.add<gunID>("setGunID", &gunID::setGunID);
  ops.add<AimController>("AimFalse", &AimController::AimFalse);
  ops.add<AimController>("showAD", &AimController::showAD);
  ops.add<FireButton>("fire", &FireButton::fire);
}

}  // namespace cd
