// Scene utilities that act on vehicles: the player-vehicle marker, the abandoned-vehicle
// replacement and the traffic follower.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class EngineSound;
class carDetector;
class Torq_CarController;
class TrafficSpawner;

// Marks the player's own vehicles (cars on layer 13, the motorbike on layer 8) for the volumes
// and pedestrians that recognise them; holds the vehicle's controller and sound for its readers.
class waterEffect : public Component {
  CD_COMPONENT(waterEffect)
 public:
  Ref<EngineSound> torq_Audio;
  Ref<Torq_CarController> _CarController;
};

// Replaces a vehicle the player has left by a fresh copy of its template after a while.
class checkActive : public Component {
  CD_COMPONENT(checkActive)
 public:
  Template myObjPrefab;
  bool countStart = false;
  float count = 30;

 protected:
  void frame() override;

 private:
  Ref<carDetector> detector_;
};

// Makes the traffic spawner and the reflection probe follow this object.
class CreateChild : public Component {
  CD_COMPONENT(CreateChild)
 public:
  Ref<TrafficSpawner> cam;
  Ref<SceneObject> refLectionProb;

 protected:
  void enabled() override;
};

}  // namespace cd
