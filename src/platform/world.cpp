/*
 * Runs one simulated world: it owns a tree of objects, drives their component hooks frame by frame
 * and swaps scenes. Most changes are requests that take effect later: destroy() and load() only
 * record what is wanted, and frame() carries it out once the hooks have run. Objects become active
 * through enterTree and inactive through exitTree, which keep the per-hook lists that runList
 * walks. Since hooks may change the world while it is being walked, lists are nulled in place and
 * compacted at the end of the frame, queues are moved out before they are processed, and weak
 * references guard against objects that have gone.
 */
#include "platform/world.h"

#include <atomic>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>

#include "platform/preferences.h"
#include "platform/random.h"
#include "platform/wall_clock.h"

namespace cd {

namespace {
// Each value is both an index into lists_ and a bit position in a component's hooks_, so the two
// must stay in step.
constexpr int kListUpdate = 0, kListLate = 1, kListFixed = 2;
}

// --- SceneManager

void SceneManager::add(std::string name, Builder build) { scenes_.push_back({std::move(name), std::move(build)}); }

int SceneManager::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  // When two scenes share a name, the one added first is found; -1 means no scene has it.
  return -1;
}

// Only records the request, so a later valid load in the same frame replaces it. A failed one
// leaves an earlier request standing.
void SceneManager::load(std::string_view name) {
  int i = indexOf(name);
  if (i < 0) {
    world_.log().error("Scene '" + std::string(name) +
                       "' couldn't be loaded because it has not been added to the build list");
    return;
  }
  pending_ = i;
}

void SceneManager::load(int buildIndex) {
  // loadPendingScene indexes scenes_ with this number unchecked, so a bad index has to be stopped
  // here.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
    world_.log().error("Scene with build index " + std::to_string(buildIndex) +
                       " couldn't be loaded because it is not in the build list (" +
                       std::to_string(scenes_.size()) + " scenes)");
    return;
  }
  pending_ = buildIndex;
}

// --- World

namespace {

// Worlds on threads share one allocator. glibc's would hand memory that a world frees back to the
// system (trimming the top of its arena, unmapping large blocks), and the next world would fault it
// in again; in a process with many threads every unmapping also interrupts each core that runs one
// of them. Freed memory therefore stays with the process, for the next world to reuse.
void keepFreedMemory() {
#ifdef __GLIBC__
  // mallopt changes the whole process, so only the first world sets it, even when several are
  // constructed at once on different threads.
  static std::once_flag once;
  std::call_once(once, [] {
    // 512 << 20 is 512 MiB and 32 << 20 is 32 MiB. Setting them explicitly also turns off glibc's
    // own adjustment of these thresholds.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
  });
#endif
}

}  // namespace

// The comma expression sets up the allocator while fps_, the first member, is initialised, so
// before the other members allocate. The rate is at least 1 because frame() divides by it.
World::World(WorldConfig config)
    : fps_((keepFreedMemory(), std::max(1, config.fps))),
      output_([this] { return time_.realTime; }),
      log_(output_),
      analytics_(output_),
      scheduler_(schedClock_),
      scenes_(*this),
      random_(std::make_unique<Random>(config.seed)),
      clock_(std::make_unique<WallClock>(0, 0)),
      prefs_(Preferences::openInMemory()),
      operations_(config.operations) {
  // A registry from the config is borrowed and must outlive the world. Without one the world owns
  // an empty registry, so operations_ is never null.
  if (!operations_) {
    emptyOperations_ = std::make_unique<OperationRegistry>();
    operations_ = emptyOperations_.get();
  }
}

World::~World() {
  // Tear the scene down while every service is still there for the components' last hooks.
  for (SceneObject* r : std::vector<SceneObject*>(roots_)) destroy(*r);
  // Hooks may queue further destroys; the flush loops until none are left.
  flushDestroys();
  // The newest service first, as members of a class go.
  for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_[*it].reset();
  services_.clear();
}

// Slot numbers are shared by all worlds in the process, hence the atomic counter. A world's own
// table may therefore have empty slots for services that only other worlds have used.
std::size_t World::nextServiceSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1);
}

void World::setClock(std::unique_ptr<WallClock> clock) { clock_ = std::move(clock); }

void World::setPreferences(std::unique_ptr<Preferences> prefs) { prefs_ = std::move(prefs); }

// Serials only grow, so objects_ is in serial order; retag relies on this to keep its lists in
// creation order.
void World::registerObject(SceneObject& o) {
  handles_.add(o);
  o.serial_ = nextSerial_++;
  o.scene_ = sceneLoadCount_;
  objects_.push_back(&o);
}

// The parent owns a child through children_, while the world owns a root through ownedRoots_.
// Under an inactive parent no hook runs yet: the object waits until its tree is entered.
SceneObject& World::createObject(std::string name, SceneObject* parent) {
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& o = *owned;
  registerObject(o);
  if (parent) {
    o.parent_ = parent;
    o.persistent_ = parent->persistent_;
    parent->children_.push_back(std::move(owned));
  } else {
    roots_.push_back(&o);
    ownedRoots_.push_back(std::move(owned));
  }
  if (!parent || parent->activeInScene_) enterTree(o);
  return o;
}

// The reference stays good even if a hook asks for the new tree to be destroyed, because destroy()
// only queues. Inside an outer hold the hooks have not run yet on return.
SceneObject& World::buildCopy(const std::function<SceneObject&(World&)>& build) {
  SceneObject* root = nullptr;
  withHooksHeld([&] { root = &build(*this); });
  return *root;
}

SceneObject& World::spawn(const Template& t, Vector3 position, Quaternion rotation, SceneObject* parent) {
  return buildCopy([&](World& w) -> SceneObject& {
    SceneObject& o = t(w);
    if (parent) o.transform().setParent(&parent->transform(), false);
    // The pose comes after the parent, so that changing the parent cannot disturb it.
    o.transform().setPositionAndRotation(position, rotation);
    return o;
  });
}

void World::withHooksHeld(const std::function<void()>& build) {
  // Holds nest: a spawn inside a scene build goes from depth 1 to 2 and back to 1, which releases
  // nothing. Only the outermost build, returning to 0, runs the hooks.
  ++holdDepth_;
  build();
  if (--holdDepth_ == 0) {
    // The list is moved to weak references and emptied first, since these hooks may destroy held
    // objects or start a hold of their own.
    std::vector<Ref<SceneObject>> held(heldRoots_.begin(), heldRoots_.end());
    heldRoots_.clear();
    // A child made under an active parent is held as well as its root. Its second walk finds the
    // components already created and enabled, and does nothing.
    for (const Ref<SceneObject>& r : held)
      if (SceneObject* o = r.get(); o && o->activeInScene_) enterTree(*o);
  }
}

void World::enterTree(SceneObject& root) {
  // Flags first, for the whole tree, so hooks see a consistent state.
  auto mark = [](auto& self, SceneObject& o) -> void {
    o.activeInScene_ = o.active_ && (!o.parent_ || o.parent_->activeInScene_);
    // Descent stops at an inactive object, because nothing below it can be active in the scene.
    if (!o.activeInScene_) return;
    for (auto& c : o.children_) self(self, *c);
  };
  mark(mark, root);
  // During a hold the flags are already set but no component has been created, so an object can be
  // active in the scene before its hooks have run.
  if (holdingHooks()) {
    heldRoots_.push_back(&root);
    return;
  }
  // Parent first; each component is created, then enabled, in component order. Hooks may change
  // the tree, so walk by index and re-check the object after each hook.
  auto run = [this](auto& self, SceneObject& o) -> void {
    if (!o.activeInScene_) return;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      if (c.destroyRequested_) continue;
      if (!c.awoken_) {
        // Set before the hook, so that a nested walk started by created() cannot run it twice. A
        // disabled component is still created; it just isn't enabled.
        c.awoken_ = true;
        c.created();
        // The hook may have deactivated this object; the remaining components and children then
        // wait for the next entry.
        if (!o.activeInScene_) return;
      }
      if (c.enabled_ && !c.activeEnabled_) {
        enableComponent(c);
        if (!o.activeInScene_) return;
      }
    }
    for (std::size_t i = 0; i < o.children_.size(); ++i) self(self, *o.children_[i]);
  };
  run(run, root);
}

void World::exitTree(SceneObject& root, bool /*destroying*/) {
  std::vector<SceneObject*> left;
  auto mark = [&](auto& self, SceneObject& o) -> void {
    // An inactive object has no active descendants, so its subtree can be skipped.
    if (!o.activeInScene_) return;
    o.activeInScene_ = false;
    left.push_back(&o);
    for (auto& c : o.children_) self(self, *c);
  };
  mark(mark, root);
  // Children before parents, components in reverse.
  for (auto it = left.rbegin(); it != left.rend(); ++it) {
    SceneObject& o = **it;
    for (std::size_t i = o.components_.size(); i-- > 0;) {
      Component& c = *o.components_[i];
      if (c.activeEnabled_) disableComponent(c);
      // Disabling a component alone leaves its routines running; they stop here, when its object
      // leaves the active tree, or on destruction.
      c.stopAllRoutines();
    }
  }
}

void World::enableComponent(Component& c) {
  c.activeEnabled_ = true;
  c.enabledFrame_ = time_.frameCount;
  // A component joins the per-frame lists only after its firstFrame has run. Until then it waits
  // in startQueue_, and startQueued_ keeps it from being queued twice.
  if (c.started_) {
    addToLists(c);
  } else if (!c.startQueued_) {
    c.startQueued_ = true;
    startQueue_.emplace_back(&c);
  }
  // Called last, so a hook that disables its own component finds the lists and flags already
  // consistent.
  c.enabled();
}

// A pending entry in startQueue_ is left alone; runStarts drops it if the component is still
// disabled by then.
void World::disableComponent(Component& c) {
  c.activeEnabled_ = false;
  removeFromLists(c);
  c.disabled();
}

void World::addToLists(Component& c) {
  for (int k = 0; k < 3; ++k) {
    // Bit k of hooks_ selects list k: a value of 5 joins lists 0 and 2. A listIndex_ of 0 or more
    // means it is already there, which makes repeated calls harmless.
    if (!(c.hooks_ & (1u << k)) || c.listIndex_[k] >= 0) continue;
    c.listIndex_[k] = static_cast<int>(lists_[k].size());
    lists_[k].push_back(&c);
  }
}

void World::removeFromLists(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (c.listIndex_[k] < 0) continue;
    // Nulling rather than erasing keeps a running pass on course and the other components'
    // listIndex_ values correct.
    lists_[k][static_cast<std::size_t>(c.listIndex_[k])] = nullptr;
    c.listIndex_[k] = -1;
    listsDirty_ = true;
  }
}

void World::compactLists() {
  if (!listsDirty_) return;
  listsDirty_ = false;
  for (auto& list : lists_) {
    std::erase(list, nullptr);
    // Erasing shifts later entries, so each index is rewritten: in [A, null, C], C moves from 2 to
    // 1. The pointer difference gives the list's number.
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->listIndex_[&list - lists_] = static_cast<int>(i);
  }
}

void World::runList(int k, void (Component::*hook)()) {
  // Entries added during the pass wait for the next one; removed ones read null.
  auto& list = lists_[k];
  // Indexing survives a reallocation when a hook adds entries. A component disabled and re-enabled
  // during the pass leaves a null behind and rejoins past n, so it runs next time.
  for (std::size_t i = 0, n = list.size(); i < n; ++i)
    if (Component* c = list[i]) (c->*hook)();
}

void World::runStarts() {
  std::vector<Ref<Component>> queue;
  // Swapped out so that components enabled by firstFrame go into a fresh queue.
  queue.swap(startQueue_);
  for (const Ref<Component>& r : queue) {
    Component* c = r.get();
    if (!c) continue;
    if (!c->activeEnabled_) {  // queued again when enabled
      c->startQueued_ = false;
      continue;
    }
    // Enabled by a per-frame hook in frame 7, a component starts in frame 8. Enabled by a physics
    // step in frame 8, before this call, it is queued again and starts in frame 9.
    if (c->enabledFrame_ >= time_.frameCount) {  // enabled this frame: starts in the next
      startQueue_.emplace_back(c);
      continue;
    }
    c->startQueued_ = false;
    // Set before the hook, so that a component toggled off and on inside firstFrame goes straight
    // to the lists; addToLists then ignores the second add below.
    c->started_ = true;
    c->firstFrame();
    if (c->activeEnabled_) addToLists(*c);
  }
}

void World::takeChangedObjects(std::vector<Ref<SceneObject>>& into) {
  into.clear();
  into.swap(changedObjects_);
  // Clearing the flag lets the object be noted again. References to destroyed objects stay in the
  // result, so the caller must test each one.
  for (const Ref<SceneObject>& r : into)
    if (SceneObject* o = r.get()) o->changeNoted_ = false;
}

// The object stays usable, and its hooks keep running, until the next flush. The flag makes
// repeated requests harmless.
void World::destroy(SceneObject& o) {
  if (o.destroyRequested_) return;
  o.destroyRequested_ = true;
  destroyObjects_.emplace_back(&o);
}

void World::destroy(Component& c) {
  if (c.destroyRequested_) return;
  c.destroyRequested_ = true;
  destroyComponents_.emplace_back(&c);
}

void World::flushDestroys() {
  // Destroy hooks may queue more, so this repeats until both queues are empty. The weak references
  // skip whatever went earlier, such as a child queued together with its parent.
  while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
    auto comps = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& r : comps)
      if (Component* c = r.get()) destroyNow(*c);
    auto objs = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto& r : objs)
      if (SceneObject* o = r.get()) destroyNow(*o);
  }
}

void World::destroyNow(Component& c) {
  if (c.activeEnabled_) disableComponent(c);
  // A component that was never created gets no destroyed() call, and the flag ensures that the
  // others get it once.
  if (c.awoken_ && !c.destroyedHookRan_) {
    c.destroyedHookRan_ = true;
    c.destroyed();
  }
  c.stopAllRoutines();
  c.cancelCall();
  // Repeated after the hooks, in case one of them enabled the component again.
  removeFromLists(c);
  handles_.remove(c);
  // Taken before the erase, which frees c.
  SceneObject& owner = *c.object_;
  auto& comps = owner.components_;
  auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == &c; });
  if (it != comps.end()) comps.erase(it);  // c is gone from here on
  owner.componentsChanged();
}

void World::destroyNow(SceneObject& o) {
  Ref<SceneObject> self(&o);
  if (o.activeInScene_) exitTree(o, true);
  // Children first, components in reverse; hooks may queue more destroys, which the flush takes.
  std::vector<SceneObject*> tree;
  auto collect = [&](auto& f, SceneObject& g) -> void {
    tree.push_back(&g);
    for (auto& ch : g.children_) f(f, *ch);
  };
  collect(collect, o);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    SceneObject& g = **it;
    for (std::size_t i = g.components_.size(); i-- > 0;) {
      Component& c = *g.components_[i];
      // exitTree has already disabled the active ones; this catches a component that a hook
      // enabled again.
      if (c.activeEnabled_) disableComponent(c);
      if (c.awoken_ && !c.destroyedHookRan_) {
        c.destroyedHookRan_ = true;
        c.destroyed();
      }
    }
  }
  if (!self) return;
  // The hooks may have changed the tree; collect again before letting go.
  tree.clear();
  collect(collect, o);
  for (SceneObject* g : tree) {
    for (auto& c : g->components_) {
      c->stopAllRoutines();
      c->cancelCall();
      removeFromLists(*c);
      handles_.remove(*c);
    }
    handles_.remove(*g);
    ++componentsVersion_;  // its components go with it
    // Takes the raw pointer out of its tag list, where it would otherwise dangle.
    if (g->tag_ != kUntagged) retag(*g, std::string(kUntagged));
    // Searched from the back, which is quick for recently made objects. The entry is nulled so
    // that loops over objects_ keep their place; frame() compacts it later.
    if (auto i = std::find(objects_.rbegin(), objects_.rend(), g); i != objects_.rend()) {
      *i = nullptr;
      objectsDirty_ = true;
    }
  }
  if (o.parent_) {
    auto& sib = o.parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& c) { return c.get() == &o; });
    // The erase frees the object and its whole subtree, so it comes after all the unregistering.
    if (it != sib.end()) sib.erase(it);
  } else {
    auto it = std::find(roots_.begin(), roots_.end(), &o);
    if (it != roots_.end()) {
      // The index is taken before the first erase, because roots_ and ownedRoots_ must lose the
      // same position.
      auto i = it - roots_.begin();
      roots_.erase(it);
      ownedRoots_.erase(ownedRoots_.begin() + i);
    }
  }
}

// Climbs to the root because a scene load tests only roots. The whole tree is marked, and objects
// created under it later inherit the mark.
void World::keepAcrossLoads(SceneObject& o) {
  SceneObject* root = &o;
  while (root->parent_) root = root->parent_;
  auto mark = [](auto& self, SceneObject& g) -> void {
    g.persistent_ = true;
    for (auto& c : g.children_) self(self, *c);
  };
  mark(mark, *root);
}

SceneObject* World::findPath(std::string_view path) const {
  std::size_t slash = path.find('/');
  // "Canvas/Panel/Button" splits into "Canvas" and "Panel/Button". Roots may share a name, so each
  // match is tried until one contains the rest.
  std::string_view head = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  for (SceneObject* r : roots_) {
    if (r->name_ != head) continue;
    if (Transform* t = r->transform_.find(rest)) return &t->sceneObject();
  }
  return nullptr;
}

SceneObject* World::find(std::string_view name) const {
  for (SceneObject* o : objects_)
    if (o && o->activeInScene_ && o->name_ == name) return o;
  return nullptr;
}

void World::retag(SceneObject& o, const std::string& tag) {
  auto bySerial = [](const SceneObject* a, const SceneObject* b) { return a->serial_ < b->serial_; };
  // o.tag_ must still hold the old tag here; this method never writes it.
  if (auto was = tagged_.find(o.tag_); was != tagged_.end()) std::erase(was->second, &o);
  if (tag == kUntagged) return;
  std::vector<SceneObject*>& list = tagged_[tag];
  // Inserted by serial, not by time of tagging: an object with serial 5 joining 3 and 9 lands
  // between them.
  list.insert(std::upper_bound(list.begin(), list.end(), &o, bySerial), &o);
}

// The result refers to live storage that may hold nulls, so callers test each entry and should not
// keep it across changes.
const std::vector<SceneObject*>& World::mayCarryTag(std::string_view tag) const {
  static const std::vector<SceneObject*> none;
  if (tag == kUntagged) return objects_;
  auto it = tagged_.find(tag);
  return it == tagged_.end() ? none : it->second;
}

SceneObject* World::findWithTag(std::string_view tag) const {
  for (SceneObject* o : mayCarryTag(tag))
    if (o && o->activeInScene_ && o->tag_ == tag) return o;
  return nullptr;
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (SceneObject* o : mayCarryTag(tag))
    if (o && o->activeInScene_ && o->tag_ == tag) out.push_back(o);
  return out;
}

std::vector<Component*> World::componentsOfClass(std::string_view className) const {
  auto found = classAnswers_.find(className);
  if (found == classAnswers_.end()) found = classAnswers_.try_emplace(std::string(className)).first;
  ClassAnswers& answers = found->second;
  // The version starts at the largest value, so the first query always builds the list. Later ones
  // rebuild only after the set of components has changed.
  if (answers.version != componentsVersion_) {
    answers.components.clear();
    for (SceneObject* o : objects_) {
      if (!o) continue;
      for (const auto& c : o->components_) {
        const Component& component = *c;
        // The registry is asked once per concrete type: 100 components of 3 types cost 3 calls.
        // These answers outlive version changes.
        auto [it, fresh] = answers.byType.try_emplace(&typeid(component), false);
        if (fresh) it->second = operations_->accepts(className, *c);
        if (it->second) answers.components.push_back(c.get());
      }
    }
    answers.version = componentsVersion_;
  }
  std::vector<Component*> active, inactive;
  // Sorted on every call, because activating an object does not move the version.
  for (Component* c : answers.components) (c->object_->activeInScene_ ? active : inactive).push_back(c);
  active.insert(active.end(), inactive.begin(), inactive.end());
  return active;
}

void World::setTimeScale(float scale) {
  scale = std::max(0.f, scale);
  // An unchanged scale writes no record. frame() reads the scale once at its start, so a change
  // made by a hook counts from the next frame.
  if (scale == time_.timeScale) return;
  time_.timeScale = scale;
  OutputRecord r{OutputKind::TimeScale};
  r.fields.push_back({"value", double{scale}});
  output_.emit(std::move(r));
}

bool World::callOperation(Component& target, std::string_view op, std::span<const OpArg> args) {
  const Operation* o = operations_->findFor(target, op);
  if (!o) {
    log_.error(std::string(target.className()) + " has no operation '" + std::string(op) + "'");
    return false;
  }
  // An empty string means the arguments fit. Every failure returns before the target is called.
  if (std::string why = OperationRegistry::check(*o, args); !why.empty()) {
    log_.error(std::string(target.className()) + "." + why);
    return false;
  }
  std::vector<OpArg> coerced = OperationRegistry::coerce(*o, args);
  o->call(target, coerced);
  return true;
}

// The index is not checked and must name a scene in the build list.
void World::startScene(int buildIndex) {
  scenes_.pending_ = buildIndex;
  loadPendingScene();
}

void World::loadPendingScene() {
  int index = scenes_.pending_;
  // Cleared first, so that a load requested by a teardown hook or by the new scene is kept for the
  // end of a later frame.
  scenes_.pending_ = -1;
  // Tear the old scene down at once; only objects marked to survive stay.
  for (SceneObject* r : std::vector<SceneObject*>(roots_))
    if (!r->persistent_) destroy(*r);
  flushDestroys();
  pace_.closeAll();  // what set the pace left with its scene
  // Raised between teardown and build, so the new scene's objects carry a different number from
  // the survivors.
  ++sceneLoadCount_;
  scenes_.active_ = index;
  OutputRecord rec{OutputKind::Scene};
  rec.name = scenes_.scenes_[static_cast<std::size_t>(index)].name;
  rec.fields.push_back({"index", int64_t{index}});
  output_.emit(std::move(rec));
  // Copied because the builder may add scenes, which can move the stored one while it runs.
  const SceneManager::Builder build = scenes_.scenes_[static_cast<std::size_t>(index)].build;
  withHooksHeld([&] { build(*this); });
  for (auto& l : std::vector<std::function<void(int)>>(scenes_.loaded_)) l(index);
}

void World::frame() {
  inFrame_ = true;
  const bool held = gameHeld_;
  ++time_.frameCount;
  schedClock_.frame = time_.frameCount;
  time_.realFrameTime = 1.f / static_cast<float>(fps_);
  // Derived from the frame count instead of summed, so it cannot drift: frame 90 at 60 fps is
  // exactly 1.5 s.
  time_.realTime = static_cast<double>(time_.frameCount) / fps_;
  float dt = held ? 0.f : time_.realFrameTime * time_.timeScale;
  time_.frameTime = dt;
  time_.gameTime += dt;
  clock_->tick(1.0 / fps_);
  schedClock_.gameTime = time_.gameTime;
  schedClock_.realTime = time_.realTime;

  if (dt > 0) {
    fixedAccumulator_ += dt;
    // At 60 fps and scale 1 each frame adds about 0.0167, so frame 1 takes no step and frames 2 to
    // 6 take one each. The small tolerance lets a sum just under a full step count.
    while (fixedAccumulator_ >= Time::physicsStepSeconds - 1e-7) {
      fixedAccumulator_ -= Time::physicsStepSeconds;
      time_.frameTime = Time::physicsStepSeconds;
      runList(kListFixed, &Component::physicsStep);
      for (auto& step : physicsSteps_) step(Time::physicsStepSeconds);
    }
    // Restores the frame's own length for the hooks that follow the physics steps.
    time_.frameTime = dt;
  }

  if (!held) runStarts();
  if (!posted_.empty()) {
    // Moved out first, so a callback that posts another one defers it to the next frame instead of
    // extending this loop.
    auto posted = std::move(posted_);
    posted_.clear();
    for (auto& fn : posted) fn();
  }
  if (!held) {
    runList(kListUpdate, &Component::frame);
    scheduler_.runDue();
    runList(kListLate, &Component::afterFrame);
  }

  flushDestroys();
  if (scenes_.pending_ >= 0) loadPendingScene();
  // Compaction waits until no list is being walked and teardown has left its nulls.
  compactLists();
  if (objectsDirty_) {
    std::erase(objects_, nullptr);
    objectsDirty_ = false;
  }
  // Last, so that writes made by destroy hooks and by a newly built scene are part of this frame's
  // commit.
  prefs_->endFrame();
  inFrame_ = false;
}

void World::applicationPause(bool paused) {
  // Walks a copy because hooks may create objects. The copied pointers stay valid since destroy()
  // only queues.
  for (SceneObject* o : std::vector<SceneObject*>(objects_)) {
    if (!o || !o->activeInScene_) continue;
    for (std::size_t i = 0; i < o->components_.size(); ++i)
      if (o->components_[i]->activeEnabled_) o->components_[i]->appPaused(paused);
  }
  // The store comes after the components, so whatever they write in appPaused is already there.
  // Resuming does not notify it.
  if (paused) prefs_->onPause();
}

void World::applicationQuit() {
  for (SceneObject* o : std::vector<SceneObject*>(objects_)) {
    if (!o || !o->activeInScene_) continue;
    for (std::size_t i = 0; i < o->components_.size(); ++i)
      if (o->components_[i]->activeEnabled_) o->components_[i]->appQuitting();
  }
  prefs_->onQuit();
  // Only raises a flag; the objects remain until the world is destroyed.
  quitRequested_ = true;
}

}  // namespace cd
