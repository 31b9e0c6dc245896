// The character package's AI side, headless: health controllers, AI characters (shooter and melee)
// that patrol a waypoint area and go for a target over the navigation mesh, and the
// spawn-on-demand component (a knocked-down body left where a pedestrian was).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/packages/navigation.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace cd {

class World;

// Health of a character. Health starts full; reaching 0 is death, which happens once: the death
// event fires, and later changes are ignored until resetHealth().
class HealthController : public Component {
  CD_COMPONENT(HealthController)
 public:
  int maxHealth = 100;

  int currentHealth() const { return health_; }
  bool isDead() const { return dead_; }
  // Sets the health to `value`, clamped to 0..maxHealth.
  void changeHealth(int value);
  // Adds (or with a negative amount takes) health, clamped the same way.
  void addHealth(int amount);
  void takeDamage(int amount) { addHealth(-amount); }
  // Back to full health and alive.
  void resetHealth();

  // Fired once when the health reaches 0; scene bindings (e.g. a stage's OnEnemyDead) and code alike.
  UiEvent<> onDead;
  // Fired on every change, with the new health.
  std::function<void(int health)> onChangeHealth;

 protected:
  void created() override;
  // Called once at death, before the death event.
  virtual void died() {}

 private:
  void set(int value);
  int health_ = 100;
  bool dead_ = false;
  bool initialised_ = false;
};

struct Waypoint {
  Vector3 position;        // relative to the area's object
  float waitSeconds = 0;   // pause there before going on
};

// A patrol route: points walked in order (or at random), relative to the area's object.
class WaypointArea : public Component {
  CD_COMPONENT(WaypointArea)
 public:
  std::vector<Waypoint> waypoints;
  bool randomOrder = false;

  int count() const { return static_cast<int>(waypoints.size()); }
  Vector3 worldPosition(int index) const;
  float waitAt(int index) const;
  // The point after `current` (-1 for the first): the next in order, wrapping; or with randomOrder
  // a random other one from the world's random source. -1 when the area has no points.
  int nextIndex(int current) const;
};

enum class AIState { Idle, Patrol, Chase, Attack, Dead };

// An AI character: patrols its waypoint area over the navigation mesh, and goes for a target (the
// nearest active object tagged `targetTag` within `detectionRange`, unless `target` is set) and
// attacks it within `attackRange`. Its navigation agent is the one on its object or else in its
// children; the AI sees, measures and turns from the agent's object, the one that walks.
class AICharacter : public HealthController {
 public:
  Ref<WaypointArea> waypointArea;
  Ref<SceneObject> target;           // fixed target; when empty, found by tag
  std::string targetTag = "Player";
  float detectionRange = 10.f;
  float attackRange = 1.5f;
  int attackDamage = 10;
  float attackInterval = 1.f;       // seconds between attacks
  float patrolSpeed = 1.5f;
  float chaseSpeed = 3.5f;
  float turnSpeed = 360.f;          // degrees per second it turns to where it walks, when its agent does not

  void setWaypointArea(WaypointArea* area);
  AIState state() const { return state_; }
  NavMeshAgent* agent() const { return agent_.get(); }
  int attacksMade() const { return attacks_; }
  SceneObject* currentTarget() const { return currentTarget_.get(); }
  // The transform that walks: the agent's, or the AI's own without an agent.
  Transform& body() const;

 protected:
  void firstFrame() override;
  void frame() override;
  void died() override;
  // One attack on `target`, in range; true when it landed.
  virtual bool attack(SceneObject& target) = 0;

 private:
  SceneObject* findTarget() const;
  void patrol();
  void faceWalk();

  Ref<NavMeshAgent> agent_;
  Ref<SceneObject> currentTarget_;
  AIState state_ = AIState::Idle;
  int waypoint_ = -1;
  float waited_ = 0;
  bool heading_ = false;  // on its way to the current waypoint
  // The heading faceWalk() last worked out, and the walk it is for: a walk that keeps its velocity
  // to the bit keeps its heading.
  Vector3 walkedFor_{0, 0, 0};
  Quaternion walkHeading_ = Quaternion::lookRotation(Vector3{0, 0, 0});
  double lastAttack_ = -1e9;
  int attacks_ = 0;
};

// Shoots: an attack lands when nothing but the target stands between its eyes and the target.
class ShooterAI : public AICharacter {
  CD_COMPONENT(ShooterAI)
 public:
  ShooterAI() { attackRange = 15.f; }
  float eyeHeight = 1.5f;
  uint32_t shotLayers = kDefaultRaycastLayers;

 protected:
  bool attack(SceneObject& target) override;
};

// Hits at arm's length.
class MeleeAI : public AICharacter {
  CD_COMPONENT(MeleeAI)
 public:
 protected:
  bool attack(SceneObject& target) override;
};

// Makes copies of a template when asked, at its own position and rotation, as roots (or under
// `parent`), keeping at most `maxCount` of them alive at once (0 or less: no limit).
class SpawnOnDemand : public Component {
  CD_COMPONENT(SpawnOnDemand)
 public:
  std::function<SceneObject&(World&)> spawnTemplate;
  int maxCount = 1;
  Ref<SceneObject> parent;

  // The new copy; null when there is no template or the limit is reached.
  SceneObject* spawnObject();
  void spawn() { spawnObject(); }
  // Copies still alive.
  int aliveCount() const;
  int spawnedTotal() const { return total_; }

 private:
  std::vector<Ref<SceneObject>> spawned_;
  int total_ = 0;
};

// AI operations for scene bindings: HealthController / ShooterAI / MeleeAI .changeHealth (int),
// SpawnOnDemand.spawn.
void registerCharacterAIOperations(OperationRegistry& registry);

}  // namespace cd
