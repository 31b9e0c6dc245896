/*
 * Keeps a pool of kinematic cars driving waypoint loops near a centre point. The spawner's timed
 * check parks cars that strayed too far or exceed the limit, then starts parked or newly built
 * ones at random spots. Each started car moves itself along its loop in its own physics step. The
 * active flag of a car's object is the shared state: an inactive car is free for reuse. A car has
 * to be placed before it is activated, because its step reads the spawner, route and segment set
 * there.
 */
#include "platform/packages/traffic.h"

#include <algorithm>
#include <cmath>

#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/random.h"
#include "platform/world.h"

namespace cd {

namespace {

// What makes a traffic car stop: other vehicles and anything standing on the road, not the road.
constexpr uint32_t kObstacles = kDefaultRaycastLayers & ~layers::mask(layers::Ground) & ~layers::mask(layers::Water);
// Tested only when choosing a spawn spot, so scenery beside the road cannot rule a spot out.
constexpr uint32_t kVehicles =
    layers::mask(layers::TorqVehicle) | layers::mask(layers::PlayerCar) | layers::mask(layers::PlayerBike);
constexpr int kLookAheadEvery = 8;  // steps between looks ahead; cars take turns

}  // namespace

// --- car

Body* TrafficCar::body() const { return component<Body>(); }

// Clears what an earlier trip left behind, since pooled cars are reused. `route` must index the
// spawner's routes; it is not checked here.
void TrafficCar::place(TrafficSpawner& spawner, int route, int segment, float along) {
  spawner_ = &spawner;
  route_ = route;
  segment_ = segment;
  along_ = along;
  speed_ = cruiseSpeed;
  blocked_ = false;
  knockedOut_ = false;
  const Segment& seg = currentSegment(spawner.routes[std::size_t(route)]);
  // Has to follow currentSegment, which clears this flag when it loads another segment. The car is
  // put down already facing the heading, so it has no turn to make.
  facingSegment_ = true;
  transform().setPositionAndRotation(seg.a + seg.direction * along + Vector3::up() * (spawner.carSize.y * 0.5f),
                                     seg.heading);
}

// A second call while knocked out changes nothing, so repeated hits do not prolong the timer.
void TrafficCar::knockOut() {
  if (knockedOut_) return;
  knockedOut_ = true;
  knockedTimer_ = knockedOutTime;
  if (Body* rb = body()) {
    rb->setKinematic(false);
    // In its lane the car is moved by writing positions, so its lane speed is handed to the body
    // here to let it carry on forwards.
    rb->setVelocity(transform().forward() * speed_);
  }
}

void TrafficCar::collided(const Collision& c) {
  // Hits on static geometry and on kinematic bodies, which include traffic cars still in their
  // lanes, never knock a car out.
  if (knockedOut_ || !c.body || c.body->isKinematic) return;
  if (c.relativeVelocity.magnitude() >= knockOutSpeed) knockOut();
}

void TrafficCar::physicsStep() {
  float dt = world().time().frameTime;
  TrafficSpawner* sp = spawner_.get();
  if (knockedOut_) {
    knockedTimer_ -= dt;
    if (knockedTimer_ <= 0) {
      // place() leaves the kinematic flag alone, so it is restored before the car returns to the
      // pool.
      if (Body* rb = body()) rb->setKinematic(true);
      knockedOut_ = false;
      sceneObject().setActive(false);  // back to the pool
    }
    return;
  }
  if (!sp || route_ < 0 || std::size_t(route_) >= sp->routes.size()) return;
  const auto& loop = sp->routes[std::size_t(route_)];
  if (loop.size() < 2) return;

  // The counter starts at the car's number, which spreads the rays over the steps. Car 3 first
  // looks on its fifth step, when the counter reaches 8; between looks the last answer stands.
  if (++stepCounter_ % kLookAheadEvery == 0) {
    Vector3 fwd = transform().forward();
    // Starts 0.3 m beyond the nose so the ray misses the car itself: 4.2 m long gives 2.4 m from
    // the centre.
    Vector3 origin = transform().position() + fwd * (sp->carSize.z * 0.5f + 0.3f);
    // A fixed reach, so a car that stopped for something stays stopped until it is gone.
    blocked_ = Physics::of(world()).raycast(origin, fwd, 6.f + cruiseSpeed * 1.2f, kObstacles).has_value();
  }
  float target = blocked_ ? 0.f : cruiseSpeed;
  speed_ = speed_ < target ? std::min(target, speed_ + acceleration * dt) : std::max(target, speed_ - braking * dt);

  along_ += speed_ * dt;
  const Segment* seg = &currentSegment(loop);
  // Carries the leftover distance over: 10.3 m along a 10 m segment becomes 0.3 m along the next.
  // The guard ends the loop after one lap, even if every segment has zero length.
  for (int guard = 0; along_ > seg->length && guard < int(loop.size()); ++guard) {
    along_ -= seg->length;
    segment_ = (segment_ + 1) % int(loop.size());
    seg = &currentSegment(loop);
  }
  Vector3 pos = seg->a + seg->direction * std::min(along_, seg->length) + Vector3::up() * (sp->carSize.y * 0.5f);
  if (facingSegment_) {
    transform().setPosition(pos);
    return;
  }
  // Closes a share of the remaining angle each step, 12% at 0.02 s. That alone would never quite
  // arrive, so a tiny remainder snaps to the heading and later steps write only the position.
  Quaternion heading = Quaternion::slerp(transform().rotation(), seg->heading, std::min(1.f, dt * 6.f));
  if (Quaternion::angle(heading, seg->heading) < 0.01f) {
    heading = seg->heading;
    facingSegment_ = true;
  }
  transform().setPositionAndRotation(pos, heading);
}

// Recomputes only when the route or segment number changes. The modulo closes the loop: with four
// points, segment 3 runs from point 3 to point 0.
const TrafficCar::Segment& TrafficCar::currentSegment(const std::vector<Vector3>& loop) {
  if (segment_ != cachedSegment_ || route_ != cachedRoute_) {
    Segment& s = segmentCache_;
    s.a = loop[std::size_t(segment_) % loop.size()];
    Vector3 b = loop[std::size_t(segment_ + 1) % loop.size()];
    s.length = Vector3::distance(s.a, b);
    s.direction = (b - s.a).normalized();
    s.heading = Quaternion::lookRotation(s.direction);
    cachedSegment_ = segment_;
    cachedRoute_ = route_;
    facingSegment_ = false;
  }
  return segmentCache_;
}

// --- spawner

void TrafficSpawner::firstFrame() {
  SceneObject& c = world().createObject("TrafficContainer");
  container_ = &c;
  // Runs before the first check, so a callback that hides the container also prevents the first
  // spawns.
  if (onContainerCreated) onContainerCreated(c);
  refresh();
}

void TrafficSpawner::destroyed() {
  if (SceneObject* c = container_.get()) world().destroy(*c);
}

std::vector<TrafficCar*> TrafficSpawner::cars() const {
  std::vector<TrafficCar*> out;
  for (const Ref<TrafficCar>& r : cars_)
    if (r) out.push_back(r.get());
  return out;
}

int TrafficSpawner::activeCount() const {
  int n = 0;
  for (const Ref<TrafficCar>& r : cars_)
    if (r && r->sceneObject().active()) ++n;
  return n;
}

Vector3 TrafficSpawner::centre() const {
  if (Camera* c = camera.get()) return c->transform().position();
  if (Camera* m = Camera::main(world())) return m->transform().position();
  return transform().position();
}

void TrafficSpawner::frame() {
  timer_ += world().time().frameTime;
  if (timer_ < checkInterval) return;
  timer_ = 0;
  refresh();
}

// Prefers a parked car and builds one only when none is free. Either way the car comes back
// inactive, for the caller to place and activate.
TrafficCar* TrafficSpawner::takeCar() {
  for (const Ref<TrafficCar>& r : cars_)
    if (r && !r->sceneObject().active()) return r.get();
  SceneObject* parent = container_.get();
  int n = int(cars_.size());
  Vector3 size = carSize;
  // Trims the box from below only. With height 1.4 and clearance 0.35 it is 1.05 high and raised
  // 0.175, so its underside is 0.35 above the road and its top stays put. The cap keeps at least a
  // fifth of the height.
  float clearance = std::clamp(groundClearance, 0.f, carSize.y * 0.8f);
  SceneObject& car = world().buildCopy([&](World& w) -> SceneObject& {
    SceneObject& root = w.createObject("TrafficCar_" + std::to_string(n), parent);
    root.setLayer(layers::TorqVehicle);
    root.setActive(false);
    auto& rb = root.attach<Body>();
    rb.isKinematic = true;
    rb.mass = 1200.f;
    SceneObject& shell = w.createObject("Body", &root);  // the collider sits under the body's object
    shell.setLayer(layers::TorqVehicle);
    shell.transform().setLocalPosition({0, clearance * 0.5f, 0});
    shell.attach<BoxCollider>().size = {size.x, size.y - clearance, size.z};
    root.attach<TrafficCar>();
    return root;
  });
  auto* tc = car.component<TrafficCar>();
  tc->stepCounter_ = n;  // stagger the looks ahead
  cars_.emplace_back(tc);
  return tc;
}

void TrafficSpawner::refresh() {
  SceneObject* box = container_.get();
  if (!box || !box->activeInScene() || routes.empty()) return;
  Vector3 c = centre();
  int active = 0;
  std::vector<TrafficCar*> driving;
  for (const Ref<TrafficCar>& r : cars_) {
    TrafficCar* car = r.get();
    if (!car || !car->sceneObject().active()) continue;
    // Knocked-out cars are left to their own timer, but they still count towards the limit.
    if (!car->knockedOut() && Vector3::distance(car->transform().position(), c) > spawnRadius) {
      car->sceneObject().setActive(false);
      continue;
    }
    if (!car->knockedOut()) driving.push_back(car);
    ++active;
  }
  // A lowered limit parks the farthest cars first.
  if (active > maxActiveVehicles) {
    std::stable_sort(driving.begin(), driving.end(), [&](TrafficCar* a, TrafficCar* b) {
      return Vector3::distance(a->transform().position(), c) > Vector3::distance(b->transform().position(), c);
    });
    for (TrafficCar* car : driving) {
      if (active <= maxActiveVehicles) break;
      car->sceneObject().setActive(false);
      --active;
    }
  }
  Random& rng = world().random();
  // A rejected spot uses up an attempt, so filling up to the limit can take several checks.
  for (int attempts = 0; active < maxActiveVehicles && attempts < 8; ++attempts) {
    int ri = rng.range(0, int(routes.size()));
    const auto& loop = routes[std::size_t(ri)];
    if (loop.size() < 2) continue;
    int si = rng.range(0, int(loop.size()));
    Vector3 a = loop[std::size_t(si)], b = loop[(std::size_t(si) + 1) % loop.size()];
    float along = rng.range(0.f, Vector3::distance(a, b));
    Vector3 p = a + (b - a).normalized() * along;
    float d = Vector3::distance(p, c);
    if (d > spawnRadius || d < minSpawnDistance) continue;
    if (!Physics::of(world()).overlapSphere(p + Vector3::up() * (carSize.y * 0.5f), carSize.z, kVehicles).empty())
      continue;
    TrafficCar* car = takeCar();
    car->place(*this, ri, si, along);
    car->sceneObject().setActive(true);
    ++active;
  }
}

}  // namespace cd
