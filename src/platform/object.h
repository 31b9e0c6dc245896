// Scene objects and components.
//
// Hook order: activation walks a tree parent first (each component: created, then enabled, in
// component order); deactivation walks children first, components in reverse. `created` and
// `firstFrame` run once per component. Destroy is always deferred to the end of the frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace cd {

class World;
class SceneObject;
class Component;
struct Collision;
class Collider;
struct Collision2D;
class Collider2D;

// Declares a component class's name, the one buttons, scripts and delayed calls use.
#define CD_COMPONENT(Class)                                   \
 public:                                                      \
  static constexpr std::string_view kClassName = #Class;      \
  std::string_view className() const override { return kClassName; } \
                                                              \
 private:

// The tag of an object nobody tagged.
inline constexpr std::string_view kUntagged = "Untagged";

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void setLocalPosition(Vector3 p);
  void setLocalRotation(Quaternion r);
  void setLocalScale(Vector3 s);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vector3 e) { setLocalRotation(Quaternion::euler(e)); }

  Vector3 position() const { return world().position; }
  Quaternion rotation() const { return world().rotation; }
  Vector3 worldScale() const { return world().scale; }
  void setPosition(Vector3 p);
  void setRotation(Quaternion r);
  void setPositionAndRotation(Vector3 p, Quaternion r);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vector3 e) { setRotation(Quaternion::euler(e)); }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 transformPoint(Vector3 local) const;
  Vector3 inverseTransformPoint(Vector3 world) const;
  Vector3 transformDirection(Vector3 local) const { return rotation() * local; }

  void translate(Vector3 worldDelta) { setPosition(position() + worldDelta); }
  void rotate(Vector3 eulerDegrees) { setLocalRotation(localRotation_ * Quaternion::euler(eulerDegrees)); }
  void lookAt(Vector3 target) { setRotation(Quaternion::lookRotation(target - position())); }

  SceneObject& sceneObject() const { return owner_; }
  Transform* parent() const;
  void setParent(Transform* parent, bool keepWorldPose = true);
  std::size_t childCount() const;
  Transform& child(std::size_t i) const;
  // Finds a descendant by a path of names joined by '/'.
  Transform* find(std::string_view path) const;

  // Counts the times the world pose or scale went out of date (this transform or an ancestor
  // moved), so a follower can tell whether anything changed since it last looked.
  uint32_t moves() const { return moves_; }
  // Counts the changes of the world scale alone (this transform's or an ancestor's scale, a new parent).
  uint32_t rescales() const { return rescales_; }

 private:
  friend class SceneObject;
  struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    bool identity = false;  // at the origin, unturned, unscaled: children's poses are their own
  };
  // The world pose, computed when first asked for after a move. An out-of-date transform's
  // descendants are all out of date too, so marking a subtree stops where it already is.
  const WorldPose& world() const {
    if (stale_) refresh();
    return world_;
  }
  void refresh() const;
  void moved(bool rescaled = false);

  SceneObject& owner_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  mutable WorldPose world_;
  mutable bool stale_ = true;
  uint32_t moves_ = 0;
  uint32_t rescales_ = 0;
};

class SceneObject final : public Handled {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  World& world() const { return world_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t);
  bool compareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool active() const { return active_; }
  bool activeInScene() const { return activeInScene_; }
  void setActive(bool active);
  // Destroyed at the end of the frame; handles to it read empty from then on.
  bool destroyRequested() const { return destroyRequested_; }
  // Whether this object or one above it is on its way out (its hooks then run as part of the destroy).
  bool beingDestroyed() const {
    for (const SceneObject* o = this; o; o = o->parent())
      if (o->destroyRequested_) return true;
    return false;
  }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  SceneObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
  // Path of names from the root, joined by '/'.
  std::string path() const;

  template <class T, class... Args>
  T& attach(Args&&... args);

  template <class T>
  T* component() const;
  template <class T>
  T* componentInChildren(bool includeInactive = false) const;
  template <class T>
  T* componentInParent() const;
  template <class T>
  std::vector<T*> componentsInChildren(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  uint64_t serial() const { return serial_; }

  // Components that mirror this object somewhere else (its colliders and body in the physics world)
  // watch it: a move of its transform, a new world scale or layer, or a change reported by one of its
  // components puts the object once on its world's list of changed objects, and the physics step
  // calls each watcher's objectChanged() for it.
  void watchChanges(Component& watcher);
  const std::vector<Ref<Component>>& watchers() const { return watchers_; }
  void noteChange();

 private:
  friend class World;
  friend class Transform;
  friend class Component;

  void attachComponent(std::unique_ptr<Component> c, unsigned hooks);

  World& world_;
  std::string name_;
  std::string tag_{kUntagged};
  int layer_ = 0;
  bool active_ = true;
  bool activeInScene_ = false;
  bool destroyRequested_ = false;
  bool persistent_ = false;  // survives scene loads
  bool changeNoted_ = false;  // on the world's list of changed objects
  std::vector<Ref<Component>> watchers_;
  uint32_t scene_ = 0;       // the load that built it
  uint64_t serial_ = 0;      // creation order
  SceneObject* parent_ = nullptr;
  Transform transform_;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  // Answers of component<T>() by type, found or not, until the components change: a lookup by class
  // otherwise casts every component it passes.
  struct Lookup {
    const std::type_info* type;
    void* found;
  };
  mutable std::vector<Lookup> lookups_;
  void componentsChanged();
};

// Which per-frame lists a component class takes part in, found from what it overrides.
enum Hook : unsigned { kHookFrame = 1, kHookAfterFrame = 2, kHookPhysicsStep = 4 };

class Component : public Handled {
 public:
  Component() = default;
  ~Component() override;

  virtual std::string_view className() const = 0;

  SceneObject& sceneObject() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  World& world() const { return object_->world(); }

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool activeAndEnabled() const { return activeEnabled_; }
  bool destroyRequested() const { return destroyRequested_; }
  // Reports a change of this component's settings to the object's watchers (see noteChange).
  void noteChange() const {
    if (object_) object_->noteChange();
  }

  template <class T>
  T* component() const {
    return object_->component<T>();
  }

  // Timed routines, owned by this component: deactivating the object or destroying the component
  // ends them. Starting one on an inactive object logs an error and does nothing.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle h);
  void stopAllRoutines();

  // Delayed calls of this component's own operations by name, after game seconds. Deactivation
  // does not end them; cancelling or destroying the component does.
  void callLater(std::string_view operation, float delay);
  void callRepeating(std::string_view operation, float delay, float interval);
  void cancelCall(std::string_view operation);
  void cancelCall();
  bool isCallPending(std::string_view operation) const;

 protected:
  // Hooks.
  virtual void created() {}
  virtual void enabled() {}
  virtual void disabled() {}
  virtual void firstFrame() {}
  virtual void frame() {}
  virtual void afterFrame() {}
  virtual void physicsStep() {}
  virtual void destroyed() {}
  virtual void appPaused(bool /*paused*/) {}
  virtual void appQuitting() {}

 public:
  // Physics notifications; the world calls them after each step.
  virtual void triggerEntered(Collider& /*other*/) {}
  virtual void triggerExited(Collider& /*other*/) {}
  virtual void collided(const Collision& /*collision*/) {}
  virtual void triggerEntered2D(Collider2D& /*other*/) {}
  virtual void triggerExited2D(Collider2D& /*other*/) {}
  virtual void collided2D(const Collision2D& /*collision*/) {}
  // The object this component watches (SceneObject::watchChanges) changed since the last step.
  virtual void objectChanged() {}

 private:
  friend class World;
  friend class SceneObject;

  struct DelayedCall {
    std::string operation;
    uint64_t id;
  };

  SceneObject* object_ = nullptr;
  unsigned hooks_ = 0;
  bool enabled_ = true;
  bool activeEnabled_ = false;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyRequested_ = false;
  bool destroyedHookRan_ = false;
  uint64_t enabledFrame_ = 0;
  int listIndex_[3] = {-1, -1, -1};
  std::vector<RoutineHandle> routines_;
  std::size_t routinesAfterPrune_ = 0;
  std::vector<DelayedCall> delayed_;
};

// Which per-frame hooks a class overrides. The hooks are protected, so the probe derives from T to
// name them; a component class therefore must not be final.
template <class T>
struct HookProbe : T {
  static constexpr unsigned hooks() {
    unsigned h = 0;
    if constexpr (!std::is_same_v<decltype(&HookProbe::frame), void (Component::*)()>) h |= kHookFrame;
    if constexpr (!std::is_same_v<decltype(&HookProbe::afterFrame), void (Component::*)()>) h |= kHookAfterFrame;
    if constexpr (!std::is_same_v<decltype(&HookProbe::physicsStep), void (Component::*)()>) h |= kHookPhysicsStep;
    return h;
  }
};

// Activates or deactivates the object behind `o`, when it still exists.
inline void setActive(const Ref<SceneObject>& o, bool active) {
  if (SceneObject* g = o.get()) g->setActive(active);
}

// The root of the tree `o` belongs to.
inline SceneObject& rootOf(SceneObject& o) {
  SceneObject* r = &o;
  while (r->parent()) r = r->parent();
  return *r;
}

template <class T, class... Args>
T& SceneObject::attach(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "attach takes a Component class");
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  attachComponent(std::move(c), HookProbe<T>::hooks());
  return ref;
}

template <class T>
T* SceneObject::component() const {
  const std::type_info* type = &typeid(T);
  for (const Lookup& l : lookups_)
    if (l.type == type) return static_cast<T*>(l.found);
  T* found = nullptr;
  for (const auto& c : components_)
    if ((found = dynamic_cast<T*>(c.get()))) break;
  lookups_.push_back({type, found});
  return found;
}

template <class T>
T* SceneObject::componentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInScene_) return nullptr;
  if (T* t = component<T>()) return t;
  for (const auto& ch : children_)
    if (T* t = ch->componentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
T* SceneObject::componentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (T* t = o->component<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::componentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  auto walk = [&](auto& self, const SceneObject& o) -> void {
    if (!includeInactive && !o.activeInScene_) return;
    for (const auto& c : o.components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& ch : o.children_) self(self, *ch);
  };
  walk(walk, *this);
  return out;
}

}  // namespace cd
