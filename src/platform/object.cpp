/*
 * Keeps the tree of scene objects, their lazily computed world poses and the components attached
 * to them. A transform setter writes a local value and marks the subtree stale; the next read of a
 * world value recomputes it from the ancestors down. The same marking puts a watched object on its
 * world's change list. Activation, reparenting and enabling work out here whether the effective
 * state changed, then call into World to carry it out. Routines and delayed calls live in the
 * world's scheduler, and a component keeps just their handles and ids.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/world.h"

namespace cd {

// --- Transform

Transform* Transform::parent() const { return owner_.parent_ ? &owner_.parent_->transform_ : nullptr; }

std::size_t Transform::childCount() const { return owner_.children_.size(); }

Transform& Transform::child(std::size_t i) const { return owner_.children_.at(i)->transform_; }

// A plain move stops at a stale transform, but a rescale walks on, because rescales_ has to rise
// in every descendant. moves_ rises only on the change from fresh to stale: two setLocalPosition
// calls with no world read between them add 1, not 2.
void Transform::moved(bool rescaled) {
  if (rescaled) ++rescales_;
  else if (stale_) return;  // and so is every descendant
  if (!stale_) {
    stale_ = true;
    ++moves_;
    owner_.noteChange();
  } else if (rescaled) {
    // Already stale, so moves_ stays put, yet watchers must still hear of the new scale.
    owner_.noteChange();
  }
  for (const auto& c : owner_.children_) c->transform_.moved(rescaled);
}

// Asking the parent for world() refreshes stale ancestors first, so a fresh transform has only
// fresh ancestors; the early return in moved() relies on that. Under an unrotated parent at x = 10
// with scale 2, a local x of 1 lands at 10 + 2 * 1 = 12.
void Transform::refresh() const {
  const Transform* p = parent();
  if (const WorldPose* up = p ? &p->world() : nullptr; up && !up->identity) {
    world_.position = up->position + up->rotation * Vector3::scale(up->scale, localPosition_);
    world_.rotation = up->rotation * localRotation_;
    world_.scale = Vector3::scale(up->scale, localScale_);
  } else {
    world_.position = localPosition_;
    world_.rotation = localRotation_;
    world_.scale = localScale_;
  }
  world_.identity = world_.position == Vector3::zero() && world_.rotation == Quaternion::identity() &&
                    world_.scale == Vector3::one();
  stale_ = false;
}

void Transform::setLocalScale(Vector3 s) {
  localScale_ = s;
  moved(true);
}

void Transform::setLocalPosition(Vector3 p) {
  localPosition_ = p;
  moved();
}

void Transform::setLocalRotation(Quaternion r) {
  localRotation_ = r.normalized();
  moved();
}

Vector3 Transform::transformPoint(Vector3 local) const {
  return position() + rotation() * Vector3::scale(worldScale(), local);
}

Vector3 Transform::inverseTransformPoint(Vector3 world) const {
  Vector3 s = worldScale();
  Vector3 d = rotation().inverse() * (world - position());
  // An axis with almost no scale gives 0 instead of a division by zero. Otherwise this undoes
  // transformPoint: (12 - 10) / 2 = 1.
  auto safe = [](float v) { return std::fabs(v) < 1e-12f ? 0.f : 1.f / v; };
  return {d.x * safe(s.x), d.y * safe(s.y), d.z * safe(s.z)};
}

void Transform::setPosition(Vector3 p) {
  const Transform* par = parent();
  localPosition_ = par && !par->world().identity ? par->inverseTransformPoint(p) : p;
  moved();
}

void Transform::setRotation(Quaternion r) {
  const Transform* par = parent();
  // World rotation is parent times local, so the parent's inverse goes on the left.
  localRotation_ = (par && !par->world().identity ? par->rotation().inverse() * r : r).normalized();
  moved();
}

void Transform::setPositionAndRotation(Vector3 p, Quaternion r) {
  setPosition(p);
  setRotation(r);
}

// The world scale is not kept, even with keepWorldPose: the local scale stays and the new parent's
// scale applies to it.
void Transform::setParent(Transform* newParent, bool keepWorldPose) {
  SceneObject& o = owner_;
  SceneObject* np = newParent ? &newParent->owner_ : nullptr;
  if (np == o.parent_) return;
  // The walk starts at np itself, so parenting an object to itself is refused too.
  for (SceneObject* a = np; a; a = a->parent_)
    if (a == &o) return;  // would make a cycle
  // Must be read before the links change, while the old parent still defines the pose.
  Vector3 pos = position();
  Quaternion rot = rotation();
  World& w = o.world_;
  bool wasActive = o.activeInScene_;

  // Take ownership out of the old place.
  std::unique_ptr<SceneObject> self;
  if (o.parent_) {
    auto& sib = o.parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& c) { return c.get() == &o; });
    self = std::move(*it);
    sib.erase(it);
  } else {
    // roots_ and ownedRoots_ run in parallel: the index found in one locates the owner in the
    // other, so both are erased and appended together.
    auto it = std::find(w.roots_.begin(), w.roots_.end(), &o);
    std::size_t i = static_cast<std::size_t>(it - w.roots_.begin());
    self = std::move(w.ownedRoots_[i]);
    w.roots_.erase(it);
    w.ownedRoots_.erase(w.ownedRoots_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  o.parent_ = np;
  if (np) {
    np->children_.push_back(std::move(self));
    o.persistent_ = np->persistent_;
  } else {
    w.roots_.push_back(&o);
    w.ownedRoots_.push_back(std::move(self));
  }
  moved(true);  // under another parent: the world pose and scale are out of date whatever they become
  if (keepWorldPose) {
    setPosition(pos);
    setRotation(rot);
  }
  // Compared last, so that hooks run with the tree links and pose already settled.
  bool nowActive = o.active_ && (!np || np->activeInScene_);
  if (wasActive != nowActive) {
    if (nowActive) {
      w.enterTree(o);
    } else {
      w.exitTree(o, false);
    }
  }
}

// For "a/b" the first pass takes child "a", the second its child "b". An empty path returns this
// transform. The first child with a matching name wins and there is no backtracking, so a second
// "a" holding the "b" is not tried.
Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const auto& c : cur->owner_.children_)
      if (c->name_ == part) {
        next = &c->transform_;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

// --- SceneObject

SceneObject::SceneObject(World& world, std::string name) : world_(world), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::setTag(std::string t) {
  if (t == tag_) return;
  // Runs before the assignment, so tag() still gives the old tag during the call.
  world_.retag(*this, t);
  tag_ = std::move(t);
}

void SceneObject::setLayer(int layer) {
  // A request for 40 becomes 31, and notes no change if the layer is 31 already.
  int clamped = std::clamp(layer, 0, 31);
  if (clamped == layer_) return;
  layer_ = clamped;
  noteChange();
}

void SceneObject::watchChanges(Component& watcher) {
  // Watchers that no longer exist are dropped here, then the new one is added at most once.
  std::erase_if(watchers_, [](const Ref<Component>& w) { return !w; });
  if (std::find(watchers_.begin(), watchers_.end(), Ref<Component>(watcher)) == watchers_.end())
    watchers_.emplace_back(watcher);
}

void SceneObject::noteChange() {
  // Without watchers nothing is recorded, so a later watcher does not learn of earlier changes.
  if (watchers_.empty() || changeNoted_) return;
  changeNoted_ = true;
  world_.changedObjects_.emplace_back(this);
}

// active_ is the object's own wish, activeInScene_ the effective state. Under an inactive parent
// only the wish changes.
void SceneObject::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  bool parentActive = !parent_ || parent_->activeInScene_;
  if (active && parentActive) {
    world_.enterTree(*this);
  } else if (!active && activeInScene_) {
    world_.exitTree(*this, false);
  }
}

std::string SceneObject::path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

// Lookups also remember misses, so a newly attached component would stay unfound if the cache were
// kept.
void SceneObject::componentsChanged() {
  lookups_.clear();
  ++world_.componentsVersion_;
}

// The component is linked, registered and listed before created() runs, so that hook can already
// use its object and find its siblings.
void SceneObject::attachComponent(std::unique_ptr<Component> c, unsigned hooks) {
  Component& ref = *c;
  ref.object_ = this;
  ref.hooks_ = hooks;
  world_.handles_.add(ref);
  components_.push_back(std::move(c));
  componentsChanged();
  if (activeInScene_ && !world_.holdingHooks()) {
    ref.awoken_ = true;
    ref.created();
    // Checked again because created() may have disabled the component, deactivated the object or
    // asked for destruction.
    if (ref.enabled_ && activeInScene_ && !ref.destroyRequested_) world_.enableComponent(ref);
  }
}

// --- Component

Component::~Component() = default;

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before created() has run, or on an inactive object, only the flag changes.
  if (!object_->activeInScene_ || !awoken_) return;
  if (enabled) {
    object_->world_.enableComponent(*this);
  } else if (activeEnabled_) {
    object_->world_.disableComponent(*this);
  }
}

RoutineHandle Component::startRoutine(Routine routine) {
  if (!object_->activeInScene_ || destroyRequested_) {
    world().log().error("A routine can't start on '" + object_->name_ +
                        "', which is not active in the scene");
    return {};
  }
  // Forget ended routines now and then, so the list stays proportional to what runs.
  if (routines_.size() >= 2 * routinesAfterPrune_ + 8) {
    // If 5 routines survive, the next prune waits until the list holds 2 * 5 + 8 = 18.
    std::erase_if(routines_, [&](RoutineHandle h) { return !world().scheduler().running(h); });
    routinesAfterPrune_ = routines_.size();
  }
  // Known to the component before its first step, which may deactivate the object.
  RoutineHandle h = world().scheduler().create(std::move(routine), this);
  routines_.push_back(h);
  world().scheduler().run(h);
  return h;
}

void Component::stopRoutine(RoutineHandle h) {
  if (!h) return;
  world().scheduler().stop(h);
}

void Component::stopAllRoutines() {
  std::vector<RoutineHandle> hs;
  // Emptied first, so a routine started while others are stopping cannot disturb the loop.
  hs.swap(routines_);
  routinesAfterPrune_ = 0;
  for (RoutineHandle h : hs) world().scheduler().stop(h);
}

void Component::callLater(std::string_view operation, float delay) { callRepeating(operation, delay, 0.f); }

void Component::callRepeating(std::string_view operation, float delay, float interval) {
  Ref<Component> self(this);
  std::string op(operation);
  World* w = &world();
  // Captures a Ref and its own copy of the name, since the component or the caller's text may be
  // gone when the call fires.
  uint64_t id = w->scheduler().schedule(delay, interval, [w, self, op]() {
    if (Component* c = self.get()) w->callOperation(*c, op);
  });
  std::erase_if(delayed_, [&](const DelayedCall& d) { return !w->scheduler().scheduled(d.id); });
  delayed_.push_back({op, id});
}

void Component::cancelCall(std::string_view operation) {
  // Cancels every pending call of that name, not just the first.
  std::erase_if(delayed_, [&](const DelayedCall& d) {
    if (d.operation != operation) return false;
    world().scheduler().cancel(d.id);
    return true;
  });
}

void Component::cancelCall() {
  for (const DelayedCall& d : delayed_) world().scheduler().cancel(d.id);
  delayed_.clear();
}

bool Component::isCallPending(std::string_view operation) const {
  // The list may still hold finished calls, so the scheduler has the last word.
  for (const DelayedCall& d : delayed_)
    if (d.operation == operation && object_->world_.scheduler().scheduled(d.id)) return true;
  return false;
}

}  // namespace cd
