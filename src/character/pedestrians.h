// Pedestrians around the player: the spawner that keeps up to eight of them on the navigation mesh
// away from vehicles, and the component on each that hands it its patrol area, removes it when it
// is far and out of sight, and kills it when a player vehicle hits it fast enough.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Collider;
class NavMeshAgent;
class OperationRegistry;
class Renderer;
class WaypointArea;

class CreateAI : public Component {
  CD_COMPONENT(CreateAI)
 public:
  // The spawner last enabled in this world.
  static CreateAI* Instance(World& w) { return w.instance<CreateAI>().get(); }

  static constexpr float kSpawnRadius = 200.f;
  static constexpr float kVehicleClearance = 25.f;

  int maxHumans = 8;
  std::vector<Template> pedestrianTemplates;
  int currentHumans = 0;
  int areaMask = -1;  // navigation areas allowed for spawning; -1 = all
  Ref<SceneObject> player;
  Ref<cd::WaypointArea> WaypointArea;
  Ref<SceneObject> aiParent;

 protected:
  void enabled() override;
  void frame() override;
};

class DestroySceneObject : public Component {
  CD_COMPONENT(DestroySceneObject)
 public:
  static constexpr float kKillSpeed = 25.f;  // in the units the vehicle packages report

  Ref<NavMeshAgent> agent;
  float clearDistance = 150;
  Ref<SceneObject> myRoot;
  Ref<Renderer> myBody;
  bool callmeOnce = true;  // the kill has not happened

  void DestroyMe();
  void triggerEntered(Collider& other) override;

 protected:
  void firstFrame() override;
  void frame() override;

 private:
  void removed();
};

// Keeps `target` (a spawner) active only while the player is inside the box of `size` centred on
// this object, so pedestrians live where the player is instead of being made and culled far away.
class PlayerInsideArea : public Component {
  CD_COMPONENT(PlayerInsideArea)
 public:
  Ref<SceneObject> target;
  Vector3 size{100, 100, 100};
  float checkInterval = 0.5f;  // game seconds between checks

  bool contains(Vector3 point) const;

 protected:
  void firstFrame() override;
  void frame() override;

 private:
  void check();
  float timer_ = 0;
};

}  // namespace cd
