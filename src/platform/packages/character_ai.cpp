/*
 * Keeps health, moves computer-driven characters and spawns copies of template objects. Each frame
 * a living AICharacter turns its body along the agent's last velocity, looks for a target, and
 * then patrols, chases or attacks. ShooterAI and MeleeAI supply the attack, which lowers the
 * target's HealthController. A character is itself a HealthController, so reaching zero health
 * calls its died() and ends its frame work until resetHealth().
 */
#include "platform/packages/character_ai.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/packages/navigation.h"
#include "platform/physics_components.h"
#include "platform/random.h"
#include "platform/world.h"

namespace cd {

// --- HealthController

void HealthController::created() {
  // Health set before creation has already raised the flag, so it is not overwritten with the
  // maximum here.
  if (!initialised_) {
    health_ = std::max(0, maxHealth);
    initialised_ = true;
  }
}

// Values are clamped to 0..maxHealth: at 30 health, addHealth(-50) asks for -20 and stores 0,
// which kills. Once dead, further changes are ignored; only resetHealth() brings it back.
void HealthController::set(int value) {
  if (!initialised_) created();  // a change before the object was ever active
  if (dead_) return;
  int v = std::clamp(value, 0, std::max(0, maxHealth));
  // Zero is let through even when unchanged, so an object whose maximum is 0 can still die.
  if (v == health_ && v > 0) return;
  health_ = v;
  if (onChangeHealth) onChangeHealth(health_);
  if (health_ == 0) {
    // Set before the death handlers run, so a health change made from one of them returns at once
    // instead of dying twice.
    dead_ = true;
    died();
    onDead.invoke();
  }
}

void HealthController::changeHealth(int value) { set(value); }

void HealthController::addHealth(int amount) {
  // The sum below reads health_, so it must be filled before set() gets the chance to do it.
  if (!initialised_) created();
  set(health_ + amount);
}

void HealthController::resetHealth() {
  initialised_ = true;
  dead_ = false;
  health_ = std::max(0, maxHealth);
  if (onChangeHealth) onChangeHealth(health_);
}

// --- WaypointArea

Vector3 WaypointArea::worldPosition(int index) const {
  if (index < 0 || index >= count()) return transform().position();
  return transform().transformPoint(waypoints[static_cast<std::size_t>(index)].position);
}

float WaypointArea::waitAt(int index) const {
  if (index < 0 || index >= count()) return 0.f;
  return waypoints[static_cast<std::size_t>(index)].waitSeconds;
}

int WaypointArea::nextIndex(int current) const {
  int n = count();
  if (n == 0) return -1;
  // The start value -1 gives index 0, and the last index wraps round: with three points, 2 leads
  // to 0.
  if (!randomOrder) return (current + 1 + n) % n;
  if (n == 1) return 0;
  int pick = world().random().range(0, n - 1);  // every index but the current one
  // Shifting past the current index keeps the choice even: with four points and current 1, picks
  // 0, 1, 2 become 0, 2, 3.
  if (current >= 0 && pick >= current) ++pick;
  return pick;
}

// --- AICharacter

void AICharacter::setWaypointArea(WaypointArea* area) {
  waypointArea = area;
  waypoint_ = -1;
  heading_ = false;
  waited_ = 0;
}

void AICharacter::firstFrame() {
  agent_ = component<NavMeshAgent>();
  if (!agent_) agent_ = sceneObject().componentInChildren<NavMeshAgent>(true);
}

// The agent may sit on a child object, so distances and turning use its transform rather than this
// one's.
Transform& AICharacter::body() const {
  NavMeshAgent* a = agent_.get();
  return a ? a->transform() : transform();
}

// A fixed target rules out the tag search, even while it is dead, inactive or out of range.
// Objects without a HealthController count as alive.
SceneObject* AICharacter::findTarget() const {
  Vector3 here = body().position();
  auto alive = [](SceneObject* o) {
    auto* h = o->component<HealthController>();
    return !h || !h->isDead();
  };
  if (SceneObject* fixed = target.get())
    return fixed->activeInScene() && alive(fixed) &&
                   Vector3::distance(fixed->transform().position(), here) <= detectionRange
               ? fixed
               : nullptr;
  if (targetTag.empty()) return nullptr;
  SceneObject* best = nullptr;
  // Starting at the detection range makes one comparison do both jobs: dropping far objects and
  // keeping the nearest.
  float bestD = detectionRange;
  for (SceneObject* o : world().findAllWithTag(targetTag)) {
    if (o == &sceneObject() || !alive(o)) continue;
    float d = Vector3::distance(o->transform().position(), here);
    if (d <= bestD) {
      bestD = d;
      best = o;
    }
  }
  return best;
}

void AICharacter::patrol() {
  NavMeshAgent* a = agent_.get();
  WaypointArea* area = waypointArea.get();
  if (!a || !area || area->count() == 0) {
    state_ = AIState::Idle;
    if (a) a->isStopped = true;
    return;
  }
  state_ = AIState::Patrol;
  a->speed = patrolSpeed;
  // The 0.05 floor lets a character arrive even when its stopping distance is zero.
  if (heading_ && a->hasPath() && a->remainingDistance() > std::max(a->stoppingDistance, 0.05f)) {
    a->isStopped = false;
    return;
  }
  if (heading_) {  // arrived: wait there, then go on
    waited_ += world().time().frameTime;
    if (waited_ < area->waitAt(waypoint_)) return;
  }
  waited_ = 0;
  waypoint_ = area->nextIndex(waypoint_);
  // If no destination could be set, heading_ stays false and the next frame moves on to another
  // point without waiting.
  heading_ = a->setDestination(area->worldPosition(waypoint_));
  a->isStopped = false;
}

void AICharacter::faceWalk() {
  NavMeshAgent* a = agent_.get();
  if (!a || a->updateRotation) return;
  Vector3 v = a->velocity();
  Vector3 flatV{v.x, 0, v.z};
  if (flatV.sqrMagnitude() < 1e-6f) return;
  // The look rotation is worked out again only when the flat velocity has changed.
  if (std::memcmp(&flatV, &walkedFor_, sizeof flatV) != 0) {
    walkedFor_ = flatV;
    walkHeading_ = Quaternion::lookRotation(flatV);
  }
  Quaternion want = walkHeading_, now = body().rotation();
  float angle = Quaternion::angle(now, want), step = turnSpeed * world().time().frameTime;
  // Turns by a share of what is left: with 90 to go and a step of 18, slerp gets 0.2. The
  // tiny-angle test avoids dividing by almost nothing.
  body().setRotation(angle <= step || angle < 1e-3f ? want : Quaternion::slerp(now, want, step / angle));
}

void AICharacter::frame() {
  if (isDead()) return;
  faceWalk();  // last frame's steps
  NavMeshAgent* a = agent_.get();
  SceneObject* t = findTarget();
  currentTarget_ = t;
  if (!t) {
    patrol();
    return;
  }
  heading_ = false;  // the patrol picks up again from the next point
  Vector3 here = body().position(), there = t->transform().position();
  float d = Vector3::distance(here, there);
  if (d <= attackRange) {
    state_ = AIState::Attack;
    if (a) {
      a->isStopped = true;
      a->resetPath();
    }
    Vector3 toward{there.x - here.x, 0, there.z - here.z};
    if (toward.sqrMagnitude() > 1e-6f) body().setRotation(Quaternion::lookRotation(toward));
    double now = world().time().gameTime;
    // The small tolerance keeps rounding in the clock from delaying an attack by a frame. The time
    // is stored whatever attack() returns, so a blocked shot also uses up the interval.
    if (now - lastAttack_ >= attackInterval - 1e-6) {
      lastAttack_ = now;
      ++attacks_;
      attack(*t);
    }
    return;
  }
  state_ = AIState::Chase;
  if (a) {
    a->speed = chaseSpeed;
    a->isStopped = false;
    // Renewed every frame, because the target may be moving.
    a->setDestination(there);
  }
}

// Called from set() at zero health. The agent has to be halted here, since frame() returns early
// for the dead and would leave it walking.
void AICharacter::died() {
  state_ = AIState::Dead;
  currentTarget_.reset();
  if (NavMeshAgent* a = agent_.get()) {
    a->isStopped = true;
    a->resetPath();
  }
}

// The first hit that is not the shooter's own decides, so the loop depends on hits ordered from
// near to far. No hit at all counts as a clear line, and the damage is dealt.
bool ShooterAI::attack(SceneObject& t) {
  Vector3 eye = body().position() + Vector3::up() * eyeHeight;
  Vector3 aim = t.transform().position() + Vector3::up() * eyeHeight;
  Vector3 dir = aim - eye;
  float len = dir.magnitude();
  if (len > 1e-4f) {
    for (const RaycastInfo& hit : Physics::of(world()).raycastAll(eye, dir, len, shotLayers)) {
      SceneObject& o = hit.sceneObject();
      if (o.componentInParent<ShooterAI>() == this) continue;  // own collider
      bool isTarget = false;
      // Climbs the parents so that a collider on a child of the target counts as the target.
      for (SceneObject* p = &o; p; p = p->parent())
        if (p == &t) isTarget = true;
      if (!isTarget) return false;  // something stands in the way
      break;
    }
  }
  if (auto* h = t.componentInParent<HealthController>()) h->takeDamage(attackDamage);
  return true;
}

bool MeleeAI::attack(SceneObject& t) {
  if (auto* h = t.componentInParent<HealthController>()) {
    h->takeDamage(attackDamage);
    return true;
  }
  return false;
}

// --- SpawnOnDemand

int SpawnOnDemand::aliveCount() const {
  return static_cast<int>(std::count_if(spawned_.begin(), spawned_.end(), [](const Ref<SceneObject>& r) {
    return r && !r->destroyRequested();
  }));
}

SceneObject* SpawnOnDemand::spawnObject() {
  if (!spawnTemplate) return nullptr;
  // Destroyed copies are dropped before the limit is checked: with a maxCount of 3 and one of
  // three gone, another may spawn. A maxCount of 0 or less means no limit.
  std::erase_if(spawned_, [](const Ref<SceneObject>& r) { return !r || r->destroyRequested(); });
  if (maxCount > 0 && static_cast<int>(spawned_.size()) >= maxCount) return nullptr;
  Vector3 at = transform().position();
  Quaternion rot = transform().rotation();
  SceneObject* under = parent.get();
  SceneObject& copy = world().buildCopy([&](World& w) -> SceneObject& {
    SceneObject& g = spawnTemplate(w);
    if (under) g.transform().setParent(&under->transform(), false);
    // Placed after parenting, so the copy ends up at the spawner's position and rotation whatever
    // the parent's own are.
    g.transform().setPositionAndRotation(at, rot);
    return g;
  });
  spawned_.push_back(&copy);
  ++total_;
  return &copy;
}

void registerCharacterAIOperations(OperationRegistry& r) {
  r.add<HealthController>("changeHealth", &HealthController::changeHealth);
  // The inherited method's pointer has HealthController's type, so it is cast to match the class
  // it is registered for.
  r.add<ShooterAI>("changeHealth", static_cast<void (ShooterAI::*)(int)>(&HealthController::changeHealth));
  r.add<MeleeAI>("changeHealth", static_cast<void (MeleeAI::*)(int)>(&HealthController::changeHealth));
  r.add<SpawnOnDemand>("spawn", &SpawnOnDemand::spawn);
}

}  // namespace cd
