// A checkpoint marker that stays readable from any distance: it grows and rises with its distance
// to the player and turns toward the player.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/world.h"

namespace cd {

class CheckpointScaler : public Component {
  CD_COMPONENT(CheckpointScaler)
 public:
  static constexpr float kRotationInterval = 2.f;

  // The marker that the gameplay controller retargets whenever the player switches.
  static CheckpointScaler* instance(World& w) { return w.instance<CheckpointScaler>().get(); }

  Ref<SceneObject> target;
  float minDistance = 1.f, maxDistance = 10.f;
  float minScale = 0.5f, maxScale = 2.f;
  float minYPosition = 0.f, maxYPosition = 5.f;

  // Takes the vehicle under the player's control, or the motorbike or helicopter camera when one
  // of those is in use.
  void FindTarget();
  // Turns about the vertical axis to face the target's horizontal position.
  void UpdateRotation();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void created() override;
  void enabled() override;
  void frame() override;
};

}  // namespace cd
