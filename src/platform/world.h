// One simulation: its scene objects, clocks, scheduler, scenes, store and reporting. Nothing in the
// engine is process-wide, so many worlds can run side by side on threads.
//
// A frame: physics steps (fixed 0.02 game s each: physics-step work, the physics world, then
// trigger and collision notifications) -> before-first-frame work -> main-thread callbacks ->
// per-frame work -> due routines and delayed calls -> after-every-frame work -> destroys and scene
// loads requested during the frame -> the store commits the frame's writes.
//
// Time. Real time is frames played / fps; game time grows by real frame time x the time scale. The
// scale belongs to the world's pace (platform/pace.h): the slowest pace of what is open, 1 when
// nothing is; nothing else writes it. At scale 0 no physics step runs and game-time waits stand
// still; per-frame work and real-time waits go on.
//
// Held: while the game is held (a full-screen ad of either network covers it, from the first to open
// to the last to close) a frame runs only the main-thread callbacks (the SDKs deliver their events
// in the order they make them) and the end-of-frame work: no physics step, no before-first-frame,
// per-frame or after-every-frame work, no routine or delayed call falls due, and game time does not
// grow. Real time goes on: a real-time wait that falls due under the ad runs in the first frame after
// it, as on a phone, where the game's activity is paused under the ad. The time scale is untouched.
// Whether a frame is held is settled at its start: the frame in which an ad opens plays to its end,
// and the frame in which the last one closes stays held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/output.h"
#include "platform/pace.h"
#include "platform/routine.h"

namespace cd {

class Preferences;
class Random;
class WallClock;

struct Time {
  float timeScale = 1.f;
  float frameTime = 0.f;          // game seconds of this frame (the fixed step inside physics work)
  float realFrameTime = 0.f;  // real seconds of this frame
  double gameTime = 0;               // game seconds since start
  double realTime = 0;
  static constexpr float physicsStepSeconds = 0.02f;
  uint64_t frameCount = 0;
};

// A build list of scenes, addressed by index and by name. Loads take effect at the end of the frame.
class SceneManager {
 public:
  using Builder = std::function<void(World&)>;
  explicit SceneManager(World& w) : world_(w) {}

  void add(std::string name, Builder build);
  int indexOf(std::string_view name) const;
  std::size_t count() const { return scenes_.size(); }
  const std::string& nameAt(int index) const { return scenes_.at(index).name; }

  // Requests a load at the end of this frame. An unknown scene writes an error line and leaves the
  // current one running.
  void load(std::string_view name);
  void load(int buildIndex);
  bool loadPending() const { return pending_ >= 0; }

  int activeIndex() const { return active_; }
  std::string activeName() const { return active_ >= 0 ? scenes_[active_].name : std::string(); }

  // Builds what survives from the start-up scenes, as it stands once they have handed over; used
  // when a run starts in a later scene.
  void setHandOver(Builder build) { handOver_ = std::move(build); }
  const Builder& handOver() const { return handOver_; }

  // Called after each load has built its scene.
  void addLoadedListener(std::function<void(int index)> l) { loaded_.push_back(std::move(l)); }

 private:
  friend class World;
  struct Scene {
    std::string name;
    Builder build;
  };
  World& world_;
  std::vector<Scene> scenes_;
  int active_ = -1;
  int pending_ = -1;
  Builder handOver_;
  std::vector<std::function<void(int)>> loaded_;
};

// A template builds a fresh copy of an object tree with its components and their field values.
using Template = std::function<SceneObject&(World&)>;

struct WorldConfig {
  int fps = 60;
  uint64_t seed = 1;
  const OperationRegistry* operations = nullptr;
};

class World {
 public:
  explicit World(WorldConfig config = {});
  ~World();
  World(const World&) = delete;

  // --- objects
  // Creates an active object under `parent` (a root when null), in the active scene.
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  // Builds a tree with its hooks held back until `build` returns, so that every component of the
  // tree exists before any of them is created or enabled (what a template does).
  SceneObject& buildCopy(const std::function<SceneObject&(World&)>& build);
  // Builds with hooks held back until `build` returns (a scene, a template).
  void withHooksHeld(const std::function<void()>& build);
  // A copy of a template placed at a pose (under `parent` when given) before any of its hooks run.
  SceneObject& spawn(const Template& t, Vector3 position, Quaternion rotation, SceneObject* parent = nullptr);
  void destroy(SceneObject& o);
  void destroy(Component& c);
  // Marks a root object to survive scene loads.
  void keepAcrossLoads(SceneObject& o);
  const std::vector<SceneObject*>& roots() const { return roots_; }
  // Finds an object by a path of names from a root ("Canvas/Panel/Button"); active or not.
  SceneObject* findPath(std::string_view path) const;
  // The first object with that name / tag among active objects, in creation order.
  SceneObject* find(std::string_view name) const;
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;

  // The first component of a kind, in creation order of objects; active ones only unless asked.
  template <class T>
  T* findFirst(bool includeInactive = false) const {
    for (SceneObject* o : objects_) {
      if (!o || (!includeInactive && !o->activeInScene())) continue;
      if (T* t = o->component<T>()) return t;
    }
    return nullptr;
  }
  // Every component of a kind, in creation order of objects; active ones only unless asked. The
  // components of each kind are remembered, active or not, until a component comes or goes.
  template <class T>
  std::vector<T*> findAll(bool includeInactive = false) const {
    using Plain = std::remove_cv_t<T>;
    KindFound& found = kindsFound_[std::type_index(typeid(Plain))];
    if (found.version != componentsVersion_) {
      found.items.clear();
      for (SceneObject* o : objects_) {
        if (!o) continue;
        for (const auto& c : o->components())
          if (auto* t = dynamic_cast<Plain*>(c.get())) found.items.emplace_back(o, t);
      }
      found.version = componentsVersion_;
    }
    std::vector<T*> out;
    for (const auto& [o, t] : found.items)
      if (includeInactive || o->activeInScene()) out.push_back(static_cast<Plain*>(t));
    return out;
  }
  // Components by class name, for scripts: active objects first, then inactive ones.
  std::vector<Component*> componentsOfClass(std::string_view className) const;

  // --- frames
  // Loads a scene at once, before any frame has run.
  void startScene(int buildIndex);
  void frame();
  void frames(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) frame();
  }
  const Time& time() const { return time_; }
  // The owner of the time scale; the only way to change it.
  Pace& pace() { return pace_; }
  int fps() const { return fps_; }
  // Holds or releases the game under a full-screen ad (see the top of this file).
  void setGameHeld(bool held) { gameHeld_ = held; }
  bool gameHeld() const { return gameHeld_; }

  // Runs `fn` on the main thread during a later frame (how SDK callbacks arrive).
  void post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

  // Application events, delivered to every active component.
  void applicationPause(bool paused);
  void applicationQuit();
  bool quitRequested() const { return quitRequested_; }
  void requestQuit() { quitRequested_ = true; }

  // --- services
  SceneManager& scenes() { return scenes_; }
  Scheduler& scheduler() { return scheduler_; }
  Output& output() { return output_; }
  Log& log() { return log_; }
  Analytics& analytics() { return analytics_; }
  Random& random() { return *random_; }
  WallClock& clock() { return *clock_; }
  void setClock(std::unique_ptr<WallClock> clock);
  Preferences& prefs() { return *prefs_; }
  void setPreferences(std::unique_ptr<Preferences> prefs);
  const OperationRegistry& operations() const { return *operations_; }

  // Runs an operation of `target` by name; false (with an error line) when it has none.
  bool callOperation(Component& target, std::string_view op, std::span<const OpArg> args = {});

  // Per-simulation singletons, made on first use (the wallet, the static instances of the game).
  // A lookup is an index into a table: each service class gets its slot number once per process.
  // The lookup is small enough to be inlined where it is called; making the service is not.
  template <class T>
  T& service() {
    static const std::size_t slot = nextServiceSlot();
    if (slot < services_.size())
      if (HolderBase* h = services_[slot].get()) [[likely]]
        return static_cast<Holder<T>*>(h)->value;
    return addService<T>(slot);
  }
  // The slot a class's static instance lives in: `instance<gameManager>() = this;`.
  template <class T>
  Ref<T>& instance() {
    return service<InstanceSlot<T>>().ref;
  }

  // The physics worlds plug in here: each is called once per fixed step after the physics-step
  // work, in the order they were added.
  void addPhysicsStep(std::function<void(float dt)> step) { physicsSteps_.push_back(std::move(step)); }
  // The watched objects that changed since the last call, each once, in the order they changed
  // (see SceneObject::noteChange); `into` is emptied first.
  void takeChangedObjects(std::vector<Ref<SceneObject>>& into);

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;
  friend class Pace;

  void setTimeScale(float scale);

  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    template <class W>
    explicit Holder(W& w) : value(makeService<T>(w)) {}
    T value;
  };
  template <class T>
  [[gnu::noinline]] T& addService(std::size_t slot) {
    auto holder = std::make_unique<Holder<T>>(*this);
    T& ref = holder->value;
    if (slot >= services_.size()) services_.resize(slot + 1);
    services_[slot] = std::move(holder);
    serviceOrder_.push_back(slot);
    return ref;
  }
  template <class T>
  struct InstanceSlot {
    Ref<T> ref;
  };
  static std::size_t nextServiceSlot();
  template <class T, class W>
  static T makeService(W& w) {
    if constexpr (std::is_constructible_v<T, W&>) return T(w);
    else return T();
  }

  void enterTree(SceneObject& o);
  void exitTree(SceneObject& o, bool destroying);
  void enableComponent(Component& c);
  void disableComponent(Component& c);
  void addToLists(Component& c);
  void removeFromLists(Component& c);
  void runList(int list, void (Component::*hook)());
  void runStarts();
  void flushDestroys();
  void destroyNow(SceneObject& o);
  void destroyNow(Component& c);
  void loadPendingScene();
  void compactLists();
  void registerObject(SceneObject& o);

  // Held back while a tree is built.
  bool holdingHooks() const { return holdDepth_ > 0; }

  int fps_;
  Time time_;
  Pace pace_{*this};
  bool gameHeld_ = false;
  SchedulerClock schedClock_;
  double fixedAccumulator_ = 0;
  HandleTable handles_;
  Output output_;
  Log log_;
  Analytics analytics_;
  Scheduler scheduler_;
  SceneManager scenes_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<WallClock> clock_;
  std::unique_ptr<Preferences> prefs_;
  const OperationRegistry* operations_;
  // Whether a component's class answers to a class name depends only on its type: remembered per
  // name and type, as a lookup by name otherwise casts every component of the world. The components
  // that answer are remembered too, in the world's order, until a component comes or goes.
  struct ClassAnswers {
    std::unordered_map<const std::type_info*, bool> byType;
    std::vector<Component*> components;
    uint64_t version = ~uint64_t(0);
  };
  mutable std::map<std::string, ClassAnswers, std::less<>> classAnswers_;
  uint64_t componentsVersion_ = 0;  // moves on whenever a component is attached or destroyed
  // The components of one kind (findAll), with their objects, as of a version of the components.
  struct KindFound {
    std::vector<std::pair<const SceneObject*, void*>> items;
    uint64_t version = ~uint64_t(0);
  };
  mutable std::unordered_map<std::type_index, KindFound> kindsFound_;
  std::unique_ptr<OperationRegistry> emptyOperations_;

  std::vector<SceneObject*> roots_;
  std::vector<Ref<SceneObject>> changedObjects_;
  // The objects of each tag but the default one, in creation order, for the searches by tag.
  std::map<std::string, std::vector<SceneObject*>, std::less<>> tagged_;
  void retag(SceneObject& o, const std::string& tag);
  // The objects that may carry `tag`, in creation order: that tag's list, or every object (null
  // where destroyed) for the default tag.
  const std::vector<SceneObject*>& mayCarryTag(std::string_view tag) const;
  std::vector<std::unique_ptr<SceneObject>> ownedRoots_;  // parallel to roots_
  std::vector<SceneObject*> objects_;  // creation order; null where destroyed, compacted per frame
  bool objectsDirty_ = false;
  uint64_t nextSerial_ = 1;
  uint32_t sceneLoadCount_ = 0;
  int holdDepth_ = 0;
  std::vector<SceneObject*> heldRoots_;

  std::vector<Component*> lists_[3];
  bool listsDirty_ = false;
  std::vector<Ref<Component>> startQueue_;  // weak: a queued component may be destroyed before it starts
  std::vector<Ref<SceneObject>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void(float)>> physicsSteps_;
  std::vector<std::unique_ptr<HolderBase>> services_;  // by slot
  std::vector<std::size_t> serviceOrder_;              // slots in the order the services were made
  bool quitRequested_ = false;
  bool inFrame_ = false;
};

}  // namespace cd
