/*
 * Keeps a bounded crowd around the spawner, which adds at most one pedestrian per frame and counts
 * it in currentHumans. Each pedestrian finds the spawner through the world's instance slot.
 * Distance culling and vehicle hits both end in removed(), which destroys the pedestrian's root
 * and lowers the count. A separate box check switches its target object on and off with the
 * player's presence.
 */
#include "character/pedestrians.h"

#include <cmath>

#include "gameplay/game_manager.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/navigation.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/random.h"
#include "world/vehicle_utilities.h"

namespace cd {

// --- CreateAI

void CreateAI::enabled() { world().instance<CreateAI>() = this; }

void CreateAI::frame() {
  if (pedestrianTemplates.empty() || currentHumans >= maxHumans) return;
  World& w = world();
  const Template& pick = pedestrianTemplates[static_cast<std::size_t>(
      w.random().range(0, static_cast<int>(pedestrianTemplates.size())))];
  // 1. A walkable point near a random one around the spawner.
  Vector3 around = transform().position() + w.random().insideUnitSphere() * kSpawnRadius;
  auto hit = NavMesh::of(w).samplePosition(around, kSpawnRadius, areaMask);
  // A frame without a usable point spawns nothing; the next frame tries a new random one.
  if (!hit) return;
  // 2. Not next to a vehicle.
  if (!Physics::of(w).overlapSphere(hit->position, kVehicleClearance, layers::mask(layers::TorqVehicle)).empty()) return;
  // 3.
  if (currentHumans >= maxHumans) return;
  ++currentHumans;
  w.spawn(pick, hit->position, Quaternion::identity(), aiParent.get());
}

// --- DestroySceneObject

void DestroySceneObject::firstFrame() {
  if (CreateAI* spawner = CreateAI::Instance(world()))
    if (WaypointArea* area = spawner->WaypointArea.get())
      if (auto* ai = sceneObject().componentInChildren<AICharacter>(true)) ai->setWaypointArea(area);
  agent = sceneObject().componentInChildren<NavMeshAgent>(true);
  if (NavMeshAgent* a = agent.get()) {
    // The agent moves its object but does not turn it.
    a->updateRotation = false;
    a->updatePosition = true;
  }
  callmeOnce = true;
}

void DestroySceneObject::frame() {
  CreateAI* spawner = CreateAI::Instance(world());
  SceneObject* player = spawner ? spawner->player.get() : nullptr;
  if (!player) return;
  // Removal needs both distance and, where myBody is set, being out of view: with clearDistance
  // 150, a pedestrian 160 away stays while it is visible.
  if (Vector3::distance(transform().position(), player->transform().position()) <= clearDistance) return;
  if (Renderer* body = myBody.get(); body && body->isVisible()) return;
  removed();
}

void DestroySceneObject::removed() {
  SceneObject* root = myRoot.get();
  // Once per pedestrian, even when a kill and the culling meet in one frame.
  if (!root || root->destroyRequested()) return;
  world().destroy(*root);
  if (CreateAI* spawner = CreateAI::Instance(world())) spawner->currentHumans -= 1;
}

void DestroySceneObject::triggerEntered(Collider& other) {
  SceneObject& o = other.sceneObject();
  if (!o.component<waterEffect>()) return;
  if (o.layer() == layers::PlayerCar) {
    // A car's controller is looked up on the root of the touched object, a bike's on the touched
    // object itself. A speed of exactly 25 already kills.
    auto* car = rootOf(o).component<Torq_CarController>();
    if (car && car->speed() >= kKillSpeed) DestroyMe();
  } else if (o.layer() == layers::PlayerBike) {
    auto* bike = o.component<MotorbikeController>();
    if (bike && bike->speed() >= kKillSpeed) DestroyMe();
  }
}

void DestroySceneObject::DestroyMe() {
  // Further trigger entries after the first kill are ignored, so only one body is spawned.
  if (!callmeOnce) return;
  callmeOnce = false;
  SceneObject& me = sceneObject();
  if (auto* shooter = me.componentInChildren<ShooterAI>(true)) shooter->changeHealth(0);
  else if (auto* melee = me.componentInChildren<MeleeAI>(true)) melee->changeHealth(0);
  // The knocked-down body, where the pedestrian stood.
  if (auto* body = me.componentInChildren<SpawnOnDemand>(true)) body->spawn();
  // Comes last because the steps above still use the pedestrian's components.
  removed();
}

// --- PlayerInsideArea

bool PlayerInsideArea::contains(Vector3 p) const {
  // The box follows the world axes, so rotating this object does not turn it. The faces count as
  // inside: with size 100, an offset of exactly 50 passes.
  Vector3 d = p - transform().position();
  return std::fabs(d.x) <= size.x / 2 && std::fabs(d.y) <= size.y / 2 && std::fabs(d.z) <= size.z / 2;
}

void PlayerInsideArea::firstFrame() { check(); }

void PlayerInsideArea::frame() {
  timer_ += world().time().frameTime;
  if (timer_ < checkInterval) return;
  // Restarting from zero means a long frame causes one check, not several to catch up.
  timer_ = 0;
  check();
}

void PlayerInsideArea::check() {
  SceneObject* t = target.get();
  gameManager* gm = gameManager::instance(world());
  if (!t || !gm) return;
  SceneObject* player = gm->striderObject.get();
  // The walking character counts while active, otherwise the controlled car. With neither active,
  // inside is false and the target is switched off.
  if (!player || !player->activeInScene()) player = gm->inControllCar.get();
  bool inside = player && player->activeInScene() && contains(player->transform().position());
  if (t->active() != inside) t->setActive(inside);
}

}  // namespace cd
