// The pinatas and cacti of hunting mode: a trigger volume with loose pieces that report a gain or a
// loss when the player's car drives through, burst into physical pieces, and tidy themselves up a
// few seconds later.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/world.h"

namespace cd {

class Collider;

enum class DestructionMode {
  Deactivate = 0,  // pieces put back, the collectible's object deactivated
  Destroy = 1,     // pieces destroyed; the trigger stays armed
};

enum class RewardAction {
  Add = 0,       // a pinata: one gain
  Subtract = 1,  // a cactus: one loss
};

struct DestructibleObjectData {
  Ref<SceneObject> object;
  bool isDestructible = false;
  Ref<SceneObject> originalParent;  // recorded before the first frame
  // Builds the piece anew in its place after the tidy-up of `Destroy` mode has destroyed it, so
  // that the collectible the player meets next is whole. Without one the piece stays gone.
  Template rebuild;
};

class DestructibleObjectManager : public Component {
  CD_COMPONENT(DestructibleObjectManager)
 public:
  static constexpr float kPieceMass = 1.f;
  static constexpr float kCameraStress = 0.3f;

  std::vector<DestructibleObjectData> destructibleObjects;
  float forceMagnitude = 10.f;
  float deactivationTime = 5.f;  // game seconds
  DestructionMode destructionMode = DestructionMode::Deactivate;
  RewardAction rewardAction = RewardAction::Add;
  int reward = 100;  // named in the diagnostic lines only
  bool enableDebug = false;
  Template metaExplosion;
  uint32_t groundLayer = 0;  // layer mask
  bool rewardGiven = false;
  bool deactivationStarted = false;

  // Moves `obj` onto the ground below it and turns its up axis along the ground's normal.
  void PositionAndAlignToGround(SceneObject& obj);

  void triggerEntered(Collider& other) override;

 protected:
  void firstFrame() override;
  void enabled() override;
  void disabled() override;

 private:
  void HandleReward();
  void AddRigidbodies();
  void SpawnExplosion();
  void RestPosition();
  Routine DeactivateAfterDelay();
  // Steps 2 and 4 of the tidy-up: bodies off, pieces back in place (or destroyed and built anew),
  // flags clear.
  void TidyUp();
  bool anyPieceLeft() const;
  void info(const std::string& line);
  void warning(const std::string& line);
};

// The burst's explosion: plays its sound and removes itself after `lifetime` game seconds.
class ExplosionEffect : public Component {
  CD_COMPONENT(ExplosionEffect)
 public:
  float lifetime = 2.f;

 protected:
  void enabled() override;

 private:
  Routine fadeOut();
};

}  // namespace cd
