// Guns for the walking character: equipping and putting away through the character package's
// inventory (which hides and shows the ability buttons), the per-gun lock that a rewarded ad lifts
// for good, the gun panel's picture, the aiming control and the fire button.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/packages/character.h"
#include "platform/ui.h"

namespace cd {

class HealthController;
class newButton;
class OperationRegistry;

class shootingItemManager : public Component {
  CD_COMPONENT(shootingItemManager)
 public:
  std::vector<InventoryItem> itemListData;  // the guns, index = gun id
  Ref<ItemManager> inventoryManager;         // the character's; the one on the same object when unset
  Ref<SceneObject> fastRun, SuperPunch, DogBallThrow;  // the three ability buttons
  bool isWeapon = false;

  // The gun panel's buttons.
  void equipGun(int ID);
  // The put-away button.
  void unEquip();
  // Takes the gun out of the hand without its animation (what the put-away button does after its
  // ad, and what a story call does): empty-handed again, the ability buttons back unless the
  // character stands at a vehicle door, where the get-in button has their place.
  void putAwayGun();
  void DeactivateObjects();
  void ActivateObjects();
  // The same without touching isWeapon (vehicle doors, story levels).
  void DeactivateObjects1();
  void ActivateObjects1();

 protected:
  void created() override;

 private:
  void showButtons(bool show);
};

// On each gun's slot of the gun panel: the lock, lifted by a rewarded ad and kept in the store.
class rewardVideo : public Component {
  CD_COMPONENT(rewardVideo)
 public:
  UiEvent<> rewardFunction;  // what runs once the gun is unlocked
  std::string ID = "unlockAllGuns";
  int itemNum = 0;
  Ref<SceneObject> locked;

  // The slot's button.
  void watchVideo();
  // The unlock; also what the rewarded ad runs when it is earned.
  void showAD();

  std::string key() const;

 protected:
  void enabled() override;

 private:
  bool unlocked() const;
};

// On the gun panel: the chosen gun's picture, shown when the panel closes.
class gunID : public Component {
  CD_COMPONENT(gunID)
 public:
  int ID = 0;
  std::vector<Ref<SceneObject>> allImages;

  void setGunID(int id) { ID = id; }

 protected:
  void disabled() override;
};

// On the shooting controls.
class AimController : public Component {
  CD_COMPONENT(AimController)
 public:
  Ref<ShooterManager> shooterManager;

  void AimFalse();
  void showAD();
};

// The HUD's fire button, beside its Button and newButton: a tap fires one shot and holding it fires
// at the gun's rate. Each shot goes at the nearest enemy in sight within the gun's reach (the
// character turns to it), else where the view points. Enemies are what has health and the tag.
class FireButton : public Component {
  CD_COMPONENT(FireButton)
 public:
  Ref<ShooterManager> shooter;
  Ref<newButton> hold;     // the one on the same object when unset
  std::string enemyTag = "Enemy";
  float aimHeight = 1.2f;  // aimed this far above an enemy's feet

  void fire();
  // The nearest living enemy (anything with health tagged `enemyTag`) in sight of the shooter
  // within the held gun's reach, or null.
  HealthController* nearestEnemyInSight() const;
  Vector3 aimPoint(const HealthController& target) const;

 protected:
  void created() override;
  void frame() override;
};

// shootingItemManager.equipGun (int) / unEquip / ActivateObjects / DeactivateObjects /
// ActivateObjects1 / DeactivateObjects1, rewardVideo.watchVideo / showAD, gunID.setGunID (int),
// AimController.AimFalse / showAD, FireButton.fire.
void registerWeaponOperations(OperationRegistry& ops);

}  // namespace cd
