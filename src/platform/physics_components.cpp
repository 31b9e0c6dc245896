/*
 * Keeps scene colliders and bodies in step with their counterparts in the engine's PhysicsWorld.
 * Before each fixed step, changed settings and poses go into the engine; after it, the poses of
 * moved bodies come back to the transforms and contact events go out to components. Engine objects
 * are made when a component is first enabled, switched off while it is disabled and destroyed with
 * it. Each component remembers what the engine was last given, so only real differences are sent.
 * Two maps lead from engine ids back to components.
 */
#include "platform/physics_components.h"

#include <array>
#include <stdexcept>

#include "platform/contact_notify.h"
#include "platform/world.h"

namespace cd {

namespace layers {

namespace {
struct Named {
  int layer;
  std::string_view name;
};
constexpr std::array kNames = {Named{Default, "Default"},       Named{1, "TransparentFX"},
                               Named{IgnoreRaycast, "Ignore Raycast"}, Named{Water, "Water"},
                               Named{UI, "UI"},                 Named{PlayerBike, "PlayerBike"},
                               Named{TorqVehicle, "Torq_Vehicle"}, Named{Enemy, "Enemy"},
                               Named{Ground, "Ground"},         Named{PlayerCar, "PlayerCar"}};
}  // namespace

// The match is exact, case included. An unknown name gives -1, which must not be used as a shift
// count for a mask.
int byName(std::string_view n) {
  for (const Named& l : kNames)
    if (l.name == n) return l.layer;
  return -1;
}

std::string_view name(int layer) {
  for (const Named& l : kNames)
    if (l.layer == layer) return l.name;
  return {};
}

}  // namespace layers

namespace {

bool samePose(const Pose& a, const Pose& b) { return a.position == b.position && a.rotation == b.rotation; }

Pose worldPose(const Transform& t) { return {t.position(), t.rotation()}; }

Vector3 absScale(Vector3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

}  // namespace

// --- Physics

Physics::Physics(World& world) : world_(world) {
  world_.addPhysicsStep([this](float dt) { step(dt); });
}

// Null both for an id that isn't registered and for one whose component is gone, so callers test
// one thing.
Collider* Physics::colliderOf(ColliderId id) const {
  auto it = colliders_.find(id.value);
  return it == colliders_.end() ? nullptr : it->second.get();
}

// The order matters: game code's changes must be in before the engine moves anything, and poses
// are pulled before events go out so that callbacks see the transforms as the step left them.
void Physics::step(float dt) {
  applyChanges();
  engine_.step(dt);
  pullPoses();
  deliver(engine_.takeEvents());
}

// Only an object that moved, was scaled, changed layer or had a collider's or body's setting written
// can change anything, and the world lists those for their colliders and bodies to catch up with.
void Physics::applyChanges() {
  world_.takeChangedObjects(changed_);
  for (const Ref<SceneObject>& r : changed_)
    if (SceneObject* o = r.get())
      for (const Ref<Component>& w : o->watchers())
        if (Component* c = w.get()) c->objectChanged();
}

void Physics::pullPoses() {
  // Bodies asleep through the step are where their transforms already say.
  for (BodyId id : engine_.bodiesMovedByLastStep()) {
    auto it = bodyById_.find(id.value);
    Body* rb = it == bodyById_.end() ? nullptr : it->second.get();
    // The engine can list a body whose component is gone or now holds another id; neither may have
    // its transform written.
    if (!rb || rb->id_ != id) continue;
    Pose p = engine_.pose(id);
    Transform& t = rb->transform();
    t.setPositionAndRotation(p.position, p.rotation);
    // Body::objectChanged() compares against this value. Were it not updated, the engine's own
    // result would be sent back through setPose() as if game code had moved the body.
    rb->lastPose_ = worldPose(t);  // read back: a parent's transform may round it
  }
}

void Physics::deliver(const std::vector<ContactEvent>& events) {
  for (const ContactEvent& e : events) {
    // Held as refs because callbacks may destroy either collider. A later event of the same batch
    // may then name one that is gone, and is skipped.
    Ref<Collider> a(colliderOf(e.a)), b(colliderOf(e.b));
    if (!a || !b) continue;
    switch (e.type) {
      case ContactEventType::TriggerEnter:
        notifyContact(*a, [&](Component& k) {
          if (b) k.triggerEntered(*b);
        });
        notifyContact(*b, [&](Component& k) {
          if (a) k.triggerEntered(*a);
        });
        break;
      case ContactEventType::TriggerExit:
        notifyContact(*a, [&](Component& k) {
          if (b) k.triggerExited(*b);
        });
        if (a && b)
          notifyContact(*b, [&](Component& k) {
            if (a) k.triggerExited(*a);
          });
        break;
      case ContactEventType::CollisionEnter: {
        // Each side gets the contact from its own point of view: the normal points towards itself
        // and the velocity is its own minus the other's. If a moves at 3 and b at 1 along a line,
        // a is told 2 and b is told -2.
        auto side = [](Collider& self, Collider& other, Vector3 relative, Vector3 point, Vector3 normal) {
          Collision c;
          c.collider = &other;
          c.sceneObject = &other.sceneObject();
          c.body = other.attachedBody();
          c.relativeVelocity = relative;
          c.point = point;
          c.normal = normal;
          Ref<Collider> otherRef(&other);
          notifyContact(self, [&](Component& k) {
            if (otherRef) k.collided(c);
          });
        };
        side(*a, *b, e.relativeVelocity, e.point, e.normal);
        if (a && b) side(*b, *a, -e.relativeVelocity, e.point, -e.normal);
        break;
      }
      // Components get no call for the end of a collision, so the event is dropped.
      case ContactEventType::CollisionExit:
        break;
    }
  }
}

std::optional<RaycastInfo> Physics::raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t mask,
                                            TriggerQuery triggers) {
  // One nearest hit is normally enough; the full list is only gathered when that hit has no
  // component. Being sorted nearest first, its first entry is then the answer.
  auto nearest = engine_.raycast(origin, direction, maxDistance, mask, triggers);
  if (!nearest) return std::nullopt;
  if (Collider* c = colliderOf(nearest->collider)) return RaycastInfo{c, nearest->point, nearest->normal, nearest->distance};
  // The nearest is a collider the scene no longer knows (being torn down this frame): the next one.
  for (const RaycastInfo& hit : raycastAll(origin, direction, maxDistance, mask, triggers)) return hit;
  return std::nullopt;
}

std::vector<RaycastInfo> Physics::raycastAll(Vector3 origin, Vector3 direction, float maxDistance, uint32_t mask,
                                             TriggerQuery triggers) {
  std::vector<RaycastInfo> out;
  // A zero direction describes no ray, so the result is empty without asking the engine.
  if (direction.sqrMagnitude() == 0) return out;
  for (const RaycastHit& h : engine_.raycastAll(origin, direction, maxDistance, mask, triggers))
    if (Collider* c = colliderOf(h.collider)) out.push_back({c, h.point, h.normal, h.distance});
  return out;
}

std::vector<Collider*> Physics::overlapSphere(Vector3 centre, float radius, uint32_t mask, TriggerQuery triggers) {
  std::vector<Collider*> out;
  for (ColliderId id : engine_.overlapSphere(centre, radius, mask, triggers))
    if (Collider* c = colliderOf(id)) out.push_back(c);
  return out;
}

// --- Collider

Body* Collider::attachedBody() const { return body_.get(); }

Bounds Collider::bounds() const {
  // Without an engine collider the bounds shrink to a point at the object's position.
  if (!id_) return {transform().position(), transform().position()};
  return const_cast<Collider*>(this)->world().service<Physics>().engine().bounds(id_);
}

Pose Collider::poseRelativeTo(const Body* body) const {
  Pose own = worldPose(transform());
  if (!body) return own;
  const Transform& bt = body->transform();
  // Undoes the body's rotation on the offset between the two. With the body at (10, 0, 0) turned
  // 90 degrees about y and the collider at (12, 0, 0), the offset (2, 0, 0) becomes (0, 0, 2). The
  // body's scale plays no part, so lengths stay in world units.
  Quaternion inv = bt.rotation().inverse();
  return {inv * (own.position - bt.position()), inv * own.rotation};
}

void Collider::enabled() {
  if (!id_) {
    create();
    return;
  }
  refresh();  // fields written while it was out of play
  // The refresh may have released the old collider and failed to make a new one.
  if (!id_) return;
  PhysicsWorld& engine = Physics::of(world()).engine();
  if (!engine.contains(id_)) return;
  // objectChanged() ignores a collider out of play, so a static one may have been left behind by
  // its object. An attached one is placed by its body.
  if (!body_) engine.setColliderPose(id_, worldPose(transform()));
  engine.setColliderEnabled(id_, true);
}

// The engine collider is kept and only switched off, so its id stays valid for the next enabled().
void Collider::disabled() {
  if (!id_) return;
  PhysicsWorld& engine = Physics::of(world()).engine();
  if (engine.contains(id_)) engine.setColliderEnabled(id_, false);
}

void Collider::destroyed() { release(); }

void Collider::create() {
  Physics& ph = Physics::of(world());
  Body* rb = sceneObject().componentInParent<Body>();
  // A body about to be destroyed takes no new colliders; this one becomes static instead.
  if (rb && rb->destroyRequested()) rb = nullptr;
  // Makes the body if it has none yet, so it doesn't matter which of the two components is enabled
  // first.
  BodyId body = rb ? rb->ensureBody() : BodyId{};
  Vector3 s = absScale(transform().worldScale());
  try {
    // A mesh has its scale baked into the vertices and is static even below a body, hence the
    // cleared rb. needsRebuild() passes meshes over, so afterwards only the pose is followed.
    if (auto* mesh = dynamic_cast<MeshCollider*>(this)) {
      MeshColliderDesc d;
      d.vertices.reserve(mesh->vertices.size());
      for (Vector3 v : mesh->vertices) d.vertices.push_back(Vector3::scale(v, s));
      d.indices = mesh->indices;
      d.pose = worldPose(transform());
      d.layer = sceneObject().layer();
      d.trigger = isTrigger;
      id_ = ph.engine_.createMeshCollider(d);
      isMesh_ = true;
      rb = nullptr;
      body = {};
    } else {
      ColliderDesc d = currentDesc();
      d.pose = poseRelativeTo(rb);
      id_ = ph.engine_.createCollider(d, body);
      made_ = d;
    }
  } catch (const std::invalid_argument& e) {
    // The id stays empty, which the other methods read as having no collider; the next enabled()
    // tries again.
    world().log().error(sceneObject().path() + ": " + e.what());
    return;
  }
  body_ = rb;
  // Forgets the last checked settings, so the next check compares a full description with made_.
  checked_.reset();
  lastPose_ = worldPose(transform());
  ph.colliders_[id_.value] = this;
  sceneObject().watchChanges(*this);
}

// Builds what the engine should have now, scale included. The pose is left out: create() fills it
// in, and needsRebuild() doesn't compare it.
ColliderDesc Collider::currentDesc() const {
  ColliderDesc d = describe();
  d.center = Vector3::scale(center, absScale(transform().worldScale()));
  d.layer = sceneObject().layer();
  d.trigger = isTrigger;
  return d;
}

Collider::Inputs Collider::inputs() const {
  return {shapeFields(), center, isTrigger, sceneObject().layer(), transform().rescales()};
}

// Compares raw settings first and builds a description only if they differ. Different settings can
// still give the same shape: a box of size 2 at scale 1 and one of size 1 at scale 2 both have
// half extents of 1, and nothing is rebuilt. A new layer alone is set in place, which keeps the
// id. On true, checked_ is left alone, so refresh() can ask again and get the same answer.
bool Collider::needsRebuild() {
  if (!id_ || isMesh_) return false;
  Inputs now = inputs();
  if (checked_ && *checked_ == now) return false;
  ColliderDesc d = currentDesc();
  if (d.shape == made_.shape && d.halfExtents == made_.halfExtents && d.radius == made_.radius &&
      d.height == made_.height && d.center == made_.center && d.trigger == made_.trigger) {
    if (d.layer != made_.layer) {
      Physics::of(world()).engine_.setColliderLayer(id_, d.layer);
      made_.layer = d.layer;
    }
    checked_ = now;
    return false;
  }
  return true;
}

// Rebuilt where its settings changed (one out of play is looked at when it comes back, see
// enabled()); a static one follows its object.
void Collider::objectChanged() {
  if (!id_ || !activeAndEnabled()) return;
  if (needsRebuild()) refresh();
  // An attached collider is carried by its body, and a failed rebuild leaves no id to move.
  if (body_ || !id_) return;
  Physics& ph = Physics::of(world());
  if (!ph.engine_.colliderEnabled(id_)) return;
  Pose now = worldPose(transform());
  if (samePose(now, lastPose_)) return;
  ph.engine_.setColliderPose(id_, now);
  lastPose_ = now;
}

void Collider::refresh() {
  if (!needsRebuild()) return;
  // Read before release() clears the id. The replacement must end up switched off if the old one
  // was, as when enabled() refreshes a collider still out of play.
  bool enabled = Physics::of(world()).engine_.colliderEnabled(id_);
  release();
  create();
  if (id_ && !enabled) Physics::of(world()).engine_.setColliderEnabled(id_, false);
}

// Clearing the id last makes a second call do nothing. The map entry goes too, so queries and
// events no longer find this component under the old id.
void Collider::release() {
  if (!id_) return;
  Physics& ph = Physics::of(world());
  if (ph.engine_.contains(id_)) ph.engine_.destroyCollider(id_);
  ph.colliders_.erase(id_.value);
  id_ = {};
}

ColliderDesc BoxCollider::describe() const {
  ColliderDesc d;
  d.shape = ColliderShape::Box;
  // Negative sizes or scales count by their amount: a size of -2 at scale 3 gives a half extent of
  // 3.
  d.halfExtents = Vector3::scale(absScale(size), absScale(transform().worldScale())) * 0.5f;
  return d;
}

ColliderDesc SphereCollider::describe() const {
  Vector3 s = absScale(transform().worldScale());
  ColliderDesc d;
  d.shape = ColliderShape::Sphere;
  // The largest factor wins, so the sphere stays round: radius 0.5 at scale (1, 2, 3) becomes 1.5.
  d.radius = radius * std::max({s.x, s.y, s.z});
  return d;
}

ColliderDesc CapsuleCollider::describe() const {
  Vector3 s = absScale(transform().worldScale());
  ColliderDesc d;
  d.shape = ColliderShape::Capsule;
  d.radius = radius * std::max(s.x, s.z);
  // The height includes both caps, so it can't be less than two radii. Radius 0.5 and height 2 at
  // scale (3, 1, 1) give radius 1.5 and height 3, which is a sphere.
  d.height = std::max(height * s.y, 2 * d.radius);
  return d;
}

// --- Body

BodyId Body::ensureBody() {
  if (id_) return id_;
  Physics& ph = Physics::of(world());
  BodyDesc d;
  d.pose = worldPose(transform());
  d.mass = mass;
  d.drag = drag;
  d.angularDrag = angularDrag;
  d.kinematic = isKinematic;
  d.useGravity = useGravity;
  d.freeze = constraints;
  try {
    id_ = ph.engine_.createBody(d);
  } catch (const std::invalid_argument& e) {
    world().log().error(sceneObject().path() + ": " + e.what());
    return {};
  }
  // Records what the engine was just given, so the first objectChanged() doesn't send it again.
  lastPose_ = d.pose;
  applied_ = settings();
  ph.bodyById_[id_.value] = this;
  sceneObject().watchChanges(*this);
  // Colliders made before the body (a body added at run time) move onto it.
  for (Collider* c : sceneObject().componentsInChildren<Collider>(true)) {
    // Left alone are colliders that already have a body, those without an engine collider, and
    // meshes, which stay static.
    if (!c->id_ || c->body_ || c->isMesh_ || !ph.engine_.contains(c->id_)) continue;
    // With nested bodies a collider belongs to the nearest one above it.
    if (c->sceneObject().componentInParent<Body>() != this) continue;
    ph.engine_.attachCollider(c->id_, id_, c->poseRelativeTo(this));
    c->body_ = this;
  }
  return id_;
}

// New settings, then the pose game code gave it.
void Body::objectChanged() {
  Physics& ph = Physics::of(world());
  if (!id_ || !ph.engine_.bodyEnabled(id_)) return;
  // Settings go first because setPose() depends on one of them: a dynamic body is teleported,
  // while a kinematic one travels there over the step and pushes what is in its way.
  if (settingsChanged()) refresh();
  Pose now = worldPose(transform());
  if (samePose(now, lastPose_)) return;
  ph.engine_.setPose(id_, now);
  lastPose_ = now;
}

// Sends only the settings that differ from those last applied.
void Body::refresh() {
  Settings now = settings();
  PhysicsWorld& e = Physics::of(world()).engine();
  if (now.mass != applied_.mass) e.setMass(id_, now.mass);
  if (now.drag != applied_.drag) e.setDrag(id_, now.drag);
  if (now.angularDrag != applied_.angularDrag) e.setAngularDrag(id_, now.angularDrag);
  if (now.isKinematic != applied_.isKinematic) e.setKinematic(id_, now.isKinematic);
  if (now.useGravity != applied_.useGravity) e.setUseGravity(id_, now.useGravity);
  if (now.constraints != applied_.constraints) e.setFreeze(id_, now.constraints);
  applied_ = now;
}

void Body::enabled() {
  if (!id_) {
    ensureBody();
    return;
  }
  PhysicsWorld& e = Physics::of(world()).engine();
  if (!e.contains(id_)) return;
  Pose now = worldPose(transform());
  // Teleported rather than moved, so a kinematic body doesn't sweep from its old place and push
  // things on the way.
  e.teleport(id_, now);
  lastPose_ = now;
  e.setBodyEnabled(id_, true);
}

void Body::disabled() {
  if (!id_) return;
  PhysicsWorld& e = Physics::of(world()).engine();
  if (e.contains(id_)) e.setBodyEnabled(id_, false);
}

void Body::destroyed() {
  if (!id_) return;
  Physics& ph = Physics::of(world());
  ph.bodyById_.erase(id_.value);
  if (ph.engine_.contains(id_)) {
    // Colliders that stay behind become static where the body left them; the next step moves them
    // to their objects if game code has moved those since.
    std::vector<ColliderId> left = ph.engine_.colliders(id_);
    // The list has to be taken before this, since the engine throws when asked about a body that
    // no longer exists.
    ph.engine_.destroyBody(id_);
    for (ColliderId c : left) {
      if (Collider* col = ph.colliderOf(c)) {
        col->body_.reset();
        // Takes the engine's pose rather than the object's, so that any difference between the two
        // shows up in objectChanged().
        col->lastPose_ = ph.engine_.contains(c) ? ph.engine_.colliderWorldPose(c) : worldPose(col->transform());
        col->sceneObject().noteChange();
      }
    }
  }
  id_ = {};
}

namespace {
// Hands fn the engine and whether this body exists in it, and returns whatever fn does. Accessors
// can thus be called before the body is made or after it is gone: setters skip the engine and
// getters return a default. The cast lets const getters reach the engine.
template <class Fn>
auto withBody(const Body& rb, BodyId id, Fn&& fn) {
  PhysicsWorld& e = const_cast<Body&>(rb).world().service<Physics>().engine();
  return fn(e, id && e.contains(id));
}
}  // namespace

// Each setter writes the field, passes the value to the engine at once if the body exists, and
// records it in applied_ so that the next refresh() doesn't send it a second time.
#define CD_BODY_SETTER(Name, field, call)              \
  void Body::Name(std::remove_cvref_t<decltype(field.get())> v) { \
    field = v;                                          \
    withBody(*this, id_, [&](PhysicsWorld& e, bool ok) { \
      if (ok) e.call(id_, v);                           \
    });                                                 \
    applied_.field = v;                                 \
  }
CD_BODY_SETTER(setMass, mass, setMass)
CD_BODY_SETTER(setDrag, drag, setDrag)
CD_BODY_SETTER(setAngularDrag, angularDrag, setAngularDrag)
CD_BODY_SETTER(setKinematic, isKinematic, setKinematic)
CD_BODY_SETTER(setUseGravity, useGravity, setUseGravity)
CD_BODY_SETTER(setConstraints, constraints, setFreeze)
#undef CD_BODY_SETTER

Vector3 Body::velocity() const {
  return withBody(*this, id_, [&](PhysicsWorld& e, bool ok) { return ok ? e.velocity(id_) : Vector3(); });
}

void Body::setVelocity(Vector3 v) {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.setVelocity(id_, v);
  });
}

Vector3 Body::angularVelocity() const {
  return withBody(*this, id_, [&](PhysicsWorld& e, bool ok) { return ok ? e.angularVelocity(id_) : Vector3(); });
}

void Body::setAngularVelocity(Vector3 v) {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.setAngularVelocity(id_, v);
  });
}

void Body::addForce(Vector3 f, ForceMode mode) {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.addForce(id_, f, mode);
  });
}

// Turns the force from the object's axes into world axes; scale has no effect on it.
void Body::addRelativeForce(Vector3 f, ForceMode mode) { addForce(transform().rotation() * f, mode); }

void Body::addForceAtPosition(Vector3 f, Vector3 point, ForceMode mode) {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.addForceAtPosition(id_, f, point, mode);
  });
}

void Body::addTorque(Vector3 t, ForceMode mode) {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.addTorque(id_, t, mode);
  });
}

void Body::addExplosionForce(float force, Vector3 centre, float radius, float upwardsModifier, ForceMode mode) {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.addExplosionForce(id_, force, centre, radius, upwardsModifier, mode);
  });
}

// Only the transform is written. The engine learns of it in applyChanges() at the next step, where
// a kinematic body pushes its way there and a dynamic one jumps.
void Body::movePosition(Vector3 p) { transform().setPosition(p); }

void Body::moveRotation(Quaternion r) { transform().setRotation(r); }

void Body::wakeUp() {
  withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    if (ok) e.wakeUp(id_);
  });
}

bool Body::isSleeping() const {
  // A body the engine doesn't have counts as awake.
  return withBody(*this, id_, [&](PhysicsWorld& e, bool ok) { return ok && e.isSleeping(id_); });
}

Bounds Body::bounds() const {
  return withBody(*this, id_, [&](PhysicsWorld& e, bool ok) {
    return ok ? e.bounds(id_) : Bounds{transform().position(), transform().position()};
  });
}

}  // namespace cd
