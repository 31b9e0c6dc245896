/*
 * Exercises the world that holds the scene objects: component hooks, searches, transforms, game
 * time, routines, named operations and scene loads. Typically a test builds a few objects,
 * advances the world frame by frame and compares strings written by hooks and routines with the
 * exact order expected. Several changes take effect late, so a frame call often stands between an
 * act and its check: destruction and requested scene loads wait for the end of the frame, and a
 * component enabled during a frame starts in the next one.
 */
#include "platform/world.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include <algorithm>
#include <string>
#include <vector>

namespace cd {
namespace {

// Records the hooks it receives into a shared journal.
class Probe : public Component {
  CD_COMPONENT(Probe)
 public:
  // An empty id makes the journal use the object's name; an id is needed to tell two probes on one
  // object apart. The journal is not owned and must outlive the component, because the destroy
  // hook writes to it too.
  explicit Probe(std::vector<std::string>* journal, std::string id = "") : journal_(journal), id_(std::move(id)) {}
  int updates = 0;
  // Called from inside the matching hooks, so a test can change the world in the middle of a
  // frame.
  std::function<void(Probe&)> onAwake, onUpdate, onStart;

 protected:
  void created() override {
    note("created");
    if (onAwake) onAwake(*this);
  }
  void enabled() override { note("enable"); }
  void disabled() override { note("disable"); }
  void firstFrame() override {
    note("start");
    if (onStart) onStart(*this);
  }
  void frame() override {
    // Counted before the callback, so onUpdate sees 1 on its first run.
    ++updates;
    if (onUpdate) onUpdate(*this);
  }
  void destroyed() override { note("destroy"); }

 private:
  // Without an id this reads the object's name, so the object must still be there when the destroy
  // hook runs.
  void note(const char* what) { journal_->push_back((id_.empty() ? sceneObject().name() : id_) + ":" + what); }
  std::vector<std::string>* journal_;
  std::string id_;
};

// A component without per-frame work.
class Quiet : public Component {
  CD_COMPONENT(Quiet)
};

class WorldTest : public ::testing::Test {
 protected:
  std::vector<std::string> journal;  // outlives the world, whose teardown still writes to it
  World world;
};

// Probe overrides six hooks, yet only the per-frame one shows in its mask; firstFrame and the rest
// add no bit. A class that overrides nothing gives 0.
TEST_F(WorldTest, PerFrameListsFollowWhatAClassOverrides) {
  EXPECT_EQ(HookProbe<Probe>::hooks(), unsigned{kHookFrame});
  EXPECT_EQ(HookProbe<Quiet>::hooks(), 0u);
}

// Each component is created and enabled before the next one is touched, in attach order and then
// down to the child. Deactivation is the exact reverse: c, then p2, then p1.
TEST_F(WorldTest, ActivationRunsParentFirstAndDeactivationChildrenFirst) {
  SceneObject& parent = world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& p = w.createObject("parent");
    p.attach<Probe>(&journal, "p1");
    p.attach<Probe>(&journal, "p2");
    w.createObject("child", &p).attach<Probe>(&journal, "c");
    return p;
  });
  EXPECT_EQ(journal, (std::vector<std::string>{"p1:created", "p1:enable", "p2:created", "p2:enable", "c:created", "c:enable"}));

  journal.clear();
  parent.setActive(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"c:disable", "p2:disable", "p1:disable"}));

  journal.clear();
  parent.setActive(true);  // created runs once only
  EXPECT_EQ(journal, (std::vector<std::string>{"p1:enable", "p2:enable", "c:enable"}));
}

// Attaching to an inactive object runs no hook at all. The created hook is put off until the first
// activation and is followed at once by the enable.
TEST_F(WorldTest, ComponentOnInactiveObjectIsCreatedWhenFirstActive) {
  SceneObject& o = world.createObject("o");
  o.setActive(false);
  o.attach<Probe>(&journal);
  EXPECT_TRUE(journal.empty());
  o.setActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"o:created", "o:enable"}));
}

// The start comes in the same frame as the first update, just before it. The late probe is made
// during another one's update: its created and enable hooks run at once, while its start and first
// update wait for the next frame.
TEST_F(WorldTest, StartRunsInTheFrameAfterEnableAndBeforeFirstUpdate) {
  Probe& p = world.createObject("o").attach<Probe>(&journal);
  p.onUpdate = [&](Probe& self) { journal.push_back("update" + std::to_string(self.updates)); };
  world.frame();
  world.frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"o:created", "o:enable", "o:start", "update1", "update2"}));

  // Enabled during a frame's update: starts in the next frame, not this one.
  journal.clear();
  Probe* late = nullptr;
  p.onUpdate = [&](Probe&) {
    // The callback runs again in the next frame, so the check keeps it from making a second probe.
    if (!late) late = &world.createObject("late").attach<Probe>(&journal);
  };
  world.frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"late:created", "late:enable"}));
  world.frame();
  EXPECT_EQ(journal.back(), "late:start");
  EXPECT_EQ(late->updates, 1);
}

TEST_F(WorldTest, DisabledComponentSkipsUpdatesAndStartWaitsForEnable) {
  Probe& p = world.createObject("o").attach<Probe>(&journal);
  // Disabled before any frame has run, so the start is still due and has to wait. It is not lost:
  // it comes once, after the component is enabled again.
  p.setEnabled(false);
  world.frames(3);
  EXPECT_EQ(p.updates, 0);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "o:start"), 0);
  p.setEnabled(true);  // between frames: starts in the next one
  world.frames(2);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "o:start"), 1);
  EXPECT_EQ(p.updates, 2);
}

// Until the frame ends, handles and searches still find the object. Afterwards the object, its
// child and its component all read as empty, though only the object itself was destroyed by name.
TEST_F(WorldTest, DestroyIsDeferredAndHandlesReadEmptyAfterwards) {
  SceneObject& o = world.createObject("o");
  Probe& p = o.attach<Probe>(&journal);
  SceneObject& child = world.createObject("child", &o);
  Ref<SceneObject> ro(o), rchild(child);
  Ref<Probe> rp(p);
  world.destroy(o);
  EXPECT_TRUE(ro);  // still there for the rest of the frame
  EXPECT_EQ(world.findFirst<Probe>(), &p);
  world.frame();
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rchild);
  EXPECT_FALSE(rp);
  EXPECT_EQ(journal.back(), "o:destroy");
  EXPECT_EQ(world.findFirst<Probe>(), nullptr);

  // A slot reused by a new object does not revive the old handle.
  SceneObject& again = world.createObject("again");
  EXPECT_FALSE(ro);
  EXPECT_TRUE(Ref<SceneObject>(again));
}

// Lookups by class follow the components as they come and go, a base class finding the first
// component derived from it.
TEST_F(WorldTest, ComponentLookupsFollowAttachAndDestroy) {
  SceneObject& o = world.createObject("o");
  EXPECT_EQ(o.component<Quiet>(), nullptr);
  Quiet& quiet = o.attach<Quiet>();
  EXPECT_EQ(o.component<Quiet>(), &quiet);
  // Every component matches the base class, so this gives the first one attached. Once Quiet is
  // gone, the same lookup gives the probe.
  EXPECT_EQ(o.component<Component>(), &quiet);
  Probe& probe = o.attach<Probe>(&journal);
  EXPECT_EQ(o.component<Probe>(), &probe);
  world.destroy(quiet);
  EXPECT_EQ(o.component<Quiet>(), &quiet);  // until the end of the frame
  world.frame();
  EXPECT_EQ(o.component<Quiet>(), nullptr);
  EXPECT_EQ(o.component<Component>(), &probe);
}

TEST_F(WorldTest, ObjectsAddedDuringAPassWaitAndRemovedOnesAreSkipped) {
  Probe& a = world.createObject("a").attach<Probe>(&journal);
  Probe& b = world.createObject("b").attach<Probe>(&journal);
  world.frame();  // both started
  // The first object updates before the second and puts it away before its turn. The second
  // therefore keeps the one update of the opening frame while the first reaches 2.
  a.onUpdate = [&](Probe&) { b.sceneObject().setActive(false); };
  world.frame();
  EXPECT_EQ(a.updates, 2);
  EXPECT_EQ(b.updates, 1);  // deactivated before its turn in this pass
}

TEST_F(WorldTest, FindFirstSearchesActiveObjectsInCreationOrderUnlessAskedForInactive) {
  SceneObject& first = world.createObject("first");
  first.attach<Quiet>();
  first.setActive(false);
  SceneObject& second = world.createObject("second");
  Quiet& q2 = second.attach<Quiet>();
  EXPECT_EQ(world.findFirst<Quiet>(), &q2);
  // With inactive objects included, creation order alone decides, so the earlier object wins
  // although it is switched off.
  EXPECT_EQ(world.findFirst<Quiet>(true), first.component<Quiet>());
}

TEST_F(WorldTest, SearchesByTagFollowRetaggingAndDestroyInCreationOrder) {
  SceneObject& a = world.createObject("a");
  SceneObject& b = world.createObject("b");
  SceneObject& c = world.createObject("c");
  c.setTag("Enemy");
  a.setTag("Enemy");  // tagged later, still found first: creation order
  b.setTag("Enemy");
  auto names = [&](std::string_view tag) {
    std::vector<std::string> out;
    for (SceneObject* o : world.findAllWithTag(tag)) out.push_back(o->name());
    return out;
  };
  EXPECT_EQ(names("Enemy"), (std::vector<std::string>{"a", "b", "c"}));
  b.setActive(false);
  a.setTag("Player");
  // One object is inactive and another now carries a different tag, so only the third is left
  // under the old one.
  EXPECT_EQ(names("Enemy"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(world.findWithTag("Player"), &a);
  world.destroy(c);
  world.frame();
  EXPECT_TRUE(names("Enemy").empty());
  EXPECT_EQ(world.findWithTag("Enemy"), nullptr);
  // Activation alone brings the object back into the search; its tag was kept while it was
  // inactive.
  b.setActive(true);
  EXPECT_EQ(names("Enemy"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(names("Untagged").size(), 0u);  // every object here carries a tag
}

// A search by class name follows components attached and destroyed, objects destroyed, and
// activation: the active ones first, each group in creation order.
TEST_F(WorldTest, SearchesByClassNameFollowComponentsComingAndGoing) {
  auto names = [&] {
    std::vector<std::string> out;
    for (Component* c : world.componentsOfClass("Quiet")) out.push_back(c->sceneObject().name());
    return out;
  };
  SceneObject& a = world.createObject("a");
  SceneObject& b = world.createObject("b");
  SceneObject& c = world.createObject("c");
  a.attach<Quiet>();
  c.attach<Quiet>();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
  Quiet& onB = b.attach<Quiet>();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  a.setActive(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "c", "a"}));
  world.destroy(onB);
  world.frame();
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a"}));
  world.destroy(c);
  world.frame();
  EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
  world.createObject("d").attach<Quiet>();
  // Once active again, the object returns to its place by creation, ahead of the newer one.
  a.setActive(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "d"}));
}

// The remembered answers of a search by kind are those of a walk over every object, through
// components attached and destroyed (one of two on an object), objects destroyed and activation.
TEST_F(WorldTest, SearchesByKindFollowComponentsComingAndGoing) {
  std::vector<SceneObject*> made;  // the live objects, in creation order
  // The reference answer: it visits the live objects in creation order and collects each component
  // that casts to Quiet, remembering nothing between calls.
  auto walked = [&](bool includeInactive) {
    std::vector<Quiet*> out;
    for (SceneObject* o : made)
      if (includeInactive || o->activeInScene())
        for (const auto& c : o->components())
          if (auto* q = dynamic_cast<Quiet*>(c.get())) out.push_back(q);
    return out;
  };
  auto same = [&](const char* when) {
    // Both forms of the search are compared after each change, active objects only and all
    // objects.
    for (bool all : {false, true}) EXPECT_EQ(world.findAll<Quiet>(all), walked(all)) << when << ", all " << all;
  };
  SceneObject& a = world.createObject("a");
  SceneObject& b = world.createObject("b");
  // This object hangs under the first one, so putting that one away later removes both from the
  // active search and leaves only the two components on the second.
  SceneObject& c = world.createObject("c", &a);
  made = {&a, &b, &c};
  a.attach<Quiet>();
  c.attach<Quiet>();
  same("attached");
  ASSERT_EQ(world.findAll<Quiet>().size(), 2u);
  Quiet& first = b.attach<Quiet>();
  b.attach<Quiet>();
  same("two on one object");
  EXPECT_EQ(world.findAll<Quiet>().size(), 4u);
  a.setActive(false);
  same("a parent put away");
  EXPECT_EQ(world.findAll<Quiet>().size(), 2u);
  world.destroy(first);
  world.frame();
  same("one of two destroyed");
  world.destroy(c);
  world.frame();
  // The list is corrected by hand, because the pointer to the destroyed object is no longer valid
  // after the frame.
  made = {&a, &b};
  same("an object destroyed");
  made.push_back(&world.createObject("d"));
  made.back()->attach<Quiet>();
  a.setActive(true);
  same("a new object");
  EXPECT_EQ(world.findAll<Quiet>(true).size(), 3u);
  EXPECT_EQ(world.findAll<const Quiet>().size(), 3u);
}

// The path search ignores activity: the button is found beneath an inactive panel. The button's
// own flag stays true, while activeInScene is false because of the parent.
TEST_F(WorldTest, FindPathWalksNamesFromARoot) {
  SceneObject& canvas = world.createObject("Canvas");
  SceneObject& panel = world.createObject("Panel", &canvas);
  SceneObject& button = world.createObject("Button", &panel);
  panel.setActive(false);
  EXPECT_EQ(world.findPath("Canvas/Panel/Button"), &button);
  EXPECT_EQ(world.findPath("Canvas/Nope"), nullptr);
  EXPECT_FALSE(button.activeInScene());
  EXPECT_TRUE(button.active());
}

TEST_F(WorldTest, TransformComposesParentPoses) {
  SceneObject& p = world.createObject("p");
  SceneObject& c = world.createObject("c", &p);
  p.transform().setPosition({10, 0, 0});
  p.transform().setRotation(Quaternion::yaw(90));
  // A yaw of 90 degrees turns the local +z axis to world +x, so the child at local (0, 0, 1) lands
  // at (11, 0, 0).
  c.transform().setLocalPosition({0, 0, 1});
  Vector3 wp = c.transform().position();
  EXPECT_NEAR(wp.x, 11, 1e-5);
  EXPECT_NEAR(wp.z, 0, 1e-5);
  // Setting a world position works back through the parent: the offset of (0, 0, 5) from it
  // becomes local (-5, 0, 0) under the 90 degree turn.
  c.transform().setPosition({10, 0, 5});
  EXPECT_NEAR(c.transform().localPosition().x, -5, 1e-5);
  // Leaving the parent keeps the world position, so z stays 5, and the child becomes the second
  // root.
  c.transform().setParent(nullptr);
  EXPECT_NEAR(c.transform().position().z, 5, 1e-5);
  EXPECT_EQ(world.roots().size(), 2u);
}

// World poses are kept between reads; every change up the chain must show in the next read of a
// descendant that was read before it.
TEST_F(WorldTest, KeptWorldPoseFollowsEveryChangeUpTheChain) {
  struct Change {
    const char* what;
    std::function<void(Transform& grand, Transform& parent, Transform& self, Transform& other)> apply;
  };
  // The changes add up on the same four objects, so their order matters: moving the other parent
  // reaches the object only because the change before put it there.
  const Change changes[] = {
      {"grandparent moved", [](Transform& g, Transform&, Transform&, Transform&) { g.setPosition({5, 1, -2}); }},
      {"grandparent turned", [](Transform& g, Transform&, Transform&, Transform&) { g.setRotation(Quaternion::yaw(35)); }},
      {"parent scaled", [](Transform&, Transform& p, Transform&, Transform&) { p.setLocalScale({2, 1, 3}); }},
      {"parent moved locally", [](Transform&, Transform& p, Transform&, Transform&) { p.setLocalPosition({0, 4, 0}); }},
      {"moved under another parent", [](Transform&, Transform&, Transform& c, Transform& o) { c.setParent(&o, false); }},
      {"that parent moved", [](Transform&, Transform&, Transform&, Transform& o) { o.translate({0, 0, 7}); }},
  };
  SceneObject& grand = world.createObject("grand");
  SceneObject& parent = world.createObject("parent", &grand);
  SceneObject& self = world.createObject("self", &parent);
  SceneObject& other = world.createObject("other");
  other.transform().setPositionAndRotation({-3, 0, 0}, Quaternion::euler(0, 0, 20));
  parent.transform().setLocalPosition({1, 0, 0});
  self.transform().setLocalPosition({0, 0, 2});
  self.transform().setLocalRotation(Quaternion::euler(10, 0, 0));
  // The pose composed afresh from the local ones, root first.
  auto composed = [](const SceneObject& o) {
    std::vector<const Transform*> chain;
    // Each ancestor goes to the front, so the chain runs from the root down to the object itself.
    for (const SceneObject* a = &o; a; a = a->parent()) chain.insert(chain.begin(), &a->transform());
    Vector3 pos, scale = Vector3::one();
    Quaternion rot;
    for (const Transform* t : chain) {
      // The position is worked out first because it needs the rotation and scale of the levels
      // above, not this level's own. With a scale of 2 on x above and no rotation, a local x of 1
      // adds 2.
      pos = pos + rot * Vector3::scale(scale, t->localPosition());
      rot = rot * t->localRotation();
      scale = Vector3::scale(scale, t->localScale());
    }
    return std::tuple{pos, rot, scale};
  };
  uint32_t moves = self.transform().moves();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    (void)self.transform().position();  // kept from here on
    c.apply(grand.transform(), parent.transform(), self.transform(), other.transform());
    // The counter must grow even when only an ancestor changed and the object's own local pose did
    // not. The new count then serves as the baseline for the next change.
    EXPECT_GT(self.transform().moves(), moves);
    moves = self.transform().moves();
    auto [pos, rot, scale] = composed(self);
    EXPECT_NEAR(Vector3::distance(self.transform().position(), pos), 0, 1e-4f);
    EXPECT_NEAR(Quaternion::angle(self.transform().rotation(), rot), 0, 1e-3f);
    EXPECT_NEAR(Vector3::distance(self.transform().worldScale(), scale), 0, 1e-5f);
  }
  // Reading does not count as a move.
  (void)self.transform().rotation();
  EXPECT_EQ(self.transform().moves(), moves);
}

// At 50 frames a second a step is 0.02 s, so 50 frames give 50 steps and 1 s of game time. At
// scale 0 the next 50 add real time only. At half speed a frame brings 0.01 s, so a step falls due
// every second frame: 25 more, 75 in all. The step length itself stays at 0.02 s.
TEST_F(WorldTest, TimeScaleScalesGameTimeAndStopsPhysicsSteps) {
  World w(WorldConfig{50, 1, nullptr});
  int steps = 0;
  w.addPhysicsStep([&](float dt) {
    EXPECT_FLOAT_EQ(dt, 0.02f);
    ++steps;
  });
  w.frames(50);
  EXPECT_EQ(steps, 50);
  EXPECT_NEAR(w.time().gameTime, 1.0, 1e-6);
  w.pace().open({"paused", 0.f});
  w.frames(50);
  EXPECT_EQ(steps, 50);
  EXPECT_NEAR(w.time().gameTime, 1.0, 1e-6);
  EXPECT_NEAR(w.time().realTime, 2.0, 1e-9);
  w.pace().closeAll();
  w.pace().open({"half speed", 0.5f});
  w.frames(50);
  EXPECT_EQ(steps, 75);
}

class Routines : public Component {
  CD_COMPONENT(Routines)
 public:
  std::vector<std::string> log;
  // The tag is taken by value so that the coroutine keeps its own copy; a reference to a caller's
  // temporary would dangle after the first wait.
  Routine waitGame(float s, std::string tag) {
    co_await WaitSeconds{s};
    log.push_back(tag);
  }
  Routine waitReal(float s, std::string tag) {
    co_await WaitRealSeconds{s};
    log.push_back(tag);
  }
  Routine child() {
    log.push_back("child-begin");
    co_await WaitSeconds{0.5f};
    log.push_back("child-end");
  }
  Routine parent() {
    log.push_back("parent-begin");
    co_await child();
    log.push_back("parent-end");
  }
  // The co_return alone makes this a coroutine; it ends without ever waiting.
  Routine instantChild() { co_return; }
  Routine parentOfInstant() {
    co_await instantChild();
    log.push_back("went-on");
  }
  // Puts its own object away in the middle of a step. The step still runs on to its next wait, but
  // nothing resumes it from there.
  Routine deactivatesItself() {
    log.push_back("before");
    sceneObject().setActive(false);
    log.push_back("finishes-its-step");
    co_await NextFrame{};
    log.push_back("never");
  }
  // Counts once right at the start and then once a frame, so three frames give 4. The counter
  // belongs to the caller and must outlive the routine.
  Routine counter(int* n) {
    for (;;) {
      ++*n;
      co_await NextFrame{};
    }
  }
  void tick() { log.push_back("tick"); }
};

// One frame is 0.1 s here. Member order matters: the world is given a pointer to the registry and
// the component lives in the world, so the registry comes first and the reference last.
class RoutineTest : public ::testing::Test {
 protected:
  RoutineTest() : world(WorldConfig{10, 1, &ops}), r(world.createObject("r").attach<Routines>()) {}
  static OperationRegistry makeOps() {
    OperationRegistry o;
    o.add<Routines>("tick", &Routines::tick);
    return o;
  }
  OperationRegistry ops = makeOps();
  World world;
  Routines& r;
};

// Under the hold, 20 frames are 2 s of real time and no game time, so only the real wait ends.
// Once the hold is closed the game wait still needs its whole second: nine frames are not enough,
// the tenth is.
TEST_F(RoutineTest, GameWaitsFreezeAtScaleZeroRealWaitsDoNot) {
  r.startRoutine(r.waitGame(1.f, "game"));
  r.startRoutine(r.waitReal(1.f, "real"));
  world.pace().open({"paused", 0.f});
  world.frames(20);
  EXPECT_EQ(r.log, (std::vector<std::string>{"real"}));
  world.pace().closeAll();
  world.frames(9);
  EXPECT_EQ(r.log.size(), 1u);
  world.frame();
  EXPECT_EQ(r.log, (std::vector<std::string>{"real", "game"}));
}

// Under a full-screen ad: only the main-thread callbacks run, in the order they were posted; game
// time stands still, and a real-time wait that falls due under the ad runs in the first frame after.
TEST_F(RoutineTest, AHeldGameRunsOnlyItsCallbacksAndRealWaitsDueMeanwhileRunAfterIt) {
  int steps = 0, frames = 0;
  world.addPhysicsStep([&](float) { ++steps; });
  r.startRoutine(r.counter(&frames));
  r.startRoutine(r.waitGame(0.5f, "game"));
  r.startRoutine(r.waitReal(0.5f, "real"));
  r.callLater("tick", 0.5f);
  world.frame();
  // One count from the start of the routine and one from the frame.
  ASSERT_EQ(frames, 2);
  const double gameTime = world.time().gameTime, realTime = world.time().realTime;
  world.setGameHeld(true);
  world.post([&] { r.log.push_back("callback 1"); });
  // Posts again from inside a callback; that one too must run while the game is held.
  world.post([&] {
    r.log.push_back("callback 2");
    world.post([&] { r.log.push_back("callback 3"); });
  });
  const int stepsBefore = steps;
  world.frames(20);
  EXPECT_EQ(r.log, (std::vector<std::string>{"callback 1", "callback 2", "callback 3"}));
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(steps, stepsBefore);
  EXPECT_EQ(world.time().gameTime, gameTime);
  EXPECT_EQ(world.time().frameTime, 0.f);
  EXPECT_NEAR(world.time().realTime, realTime + 2, 1e-9);
  // The hold is separate from the pace: the frame time is 0, yet the time scale still reads 1.
  EXPECT_EQ(world.time().timeScale, 1.f);
  r.log.clear();
  world.setGameHeld(false);
  // The real wait of 0.5 s ran out during the 2 s hold and ends in this first frame. The game wait
  // and the delayed call had only one frame of game time before the hold, so they need the further
  // frames below.
  world.frame();
  EXPECT_EQ(r.log, (std::vector<std::string>{"real"}));
  EXPECT_EQ(frames, 3);
  EXPECT_GT(steps, stepsBefore);
  world.frames(4);
  EXPECT_EQ(r.log, (std::vector<std::string>{"real", "game", "tick"}));
}

TEST(PaceTest, TheSlowestOfWhatIsOpenSetsThePaceAndClosingReturnsToWhatStaysOpen) {
  constexpr PaceHold pause{"pause", 0.f}, map{"map", 0.1f}, call{"call", 0.2f}, invitation{"invitation", 0.5f};
  struct Step {
    const char* what;
    std::function<void(Pace&)> apply;
    float pace;
  };
  // The steps act on one world in turn, so each pace depends on the holds still open. Opening the
  // call twice counts once: a single close removes it, and when the map closes later the pace
  // returns to 1, not to 0.2. Closing a hold that is not open changes nothing.
  const Step steps[] = {
      {"nothing open", [](Pace&) {}, 1.f},
      {"an invitation", [&](Pace& p) { p.open(invitation); }, 0.5f},
      {"a call over it", [&](Pace& p) { p.open(call); }, 0.2f},
      {"a pause over both", [&](Pace& p) { p.open(pause); }, 0.f},
      {"the invitation closes under the pause", [&](Pace& p) { p.close(invitation); }, 0.f},
      {"resume", [&](Pace& p) { p.close(pause); }, 0.2f},
      {"the call opened again", [&](Pace& p) { p.open(call); }, 0.2f},
      {"a map, slower", [&](Pace& p) { p.open(map); }, 0.1f},
      {"the call closes", [&](Pace& p) { p.close(call); }, 0.1f},
      {"the call closes again", [&](Pace& p) { p.close(call); }, 0.1f},
      {"the map closes", [&](Pace& p) { p.close(map); }, 1.f},
      {"two open, then the scene is left", [&](Pace& p) { p.open(map), p.open(pause), p.closeAll(); }, 1.f},
  };
  World w;
  std::vector<double> lines;
  w.output().addListener([&](const OutputRecord& r) {
    // The first field carries the new scale as a double; std::get throws if it holds another type.
    if (r.kind == OutputKind::TimeScale) lines.push_back(std::get<double>(r.fields[0].value));
  });
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.apply(w.pace());
    EXPECT_FLOAT_EQ(w.pace().value(), s.pace);
    EXPECT_FLOAT_EQ(w.time().timeScale, s.pace);
  }
  // One line per change of the scale, none for a step that leaves it.
  EXPECT_EQ(lines, (std::vector<double>{0.5f, 0.2f, 0, 0.2f, 0.1f, 1, 0.1f, 0, 1}));
}

// A routine runs at once up to its first wait, awaited child included, so both begin lines are
// there before any frame. Five frames are 0.5 s: the child ends and its parent goes on in the same
// frame. A child that does not wait lets its parent finish inside startRoutine.
TEST_F(RoutineTest, AwaitedChildResumesItsParent) {
  r.startRoutine(r.parent());
  EXPECT_EQ(r.log, (std::vector<std::string>{"parent-begin", "child-begin"}));
  world.frames(5);
  EXPECT_EQ(r.log, (std::vector<std::string>{"parent-begin", "child-begin", "child-end", "parent-end"}));
  r.log.clear();
  r.startRoutine(r.parentOfInstant());
  EXPECT_EQ(r.log, (std::vector<std::string>{"went-on"}));
  EXPECT_EQ(world.scheduler().waitingCount(), 0u);
}

// Deactivation drops the waiting routines immediately, an awaited child along with its parent, and
// activating the object again does not bring them back.
TEST_F(RoutineTest, DeactivationEndsRoutinesForGood) {
  r.startRoutine(r.waitGame(0.5f, "a"));
  r.startRoutine(r.parent());
  r.sceneObject().setActive(false);
  EXPECT_EQ(world.scheduler().waitingCount(), 0u);
  r.sceneObject().setActive(true);
  world.frames(20);
  EXPECT_EQ(r.log, (std::vector<std::string>{"parent-begin", "child-begin"}));

  r.log.clear();
  r.startRoutine(r.deactivatesItself());
  world.frames(3);
  EXPECT_EQ(r.log, (std::vector<std::string>{"before", "finishes-its-step"}));
}

// Unlike deactivating the object, disabling the component leaves its routines alone: one count at
// the start and three frames make 4.
TEST_F(RoutineTest, DisablingTheComponentKeepsRoutinesRunning) {
  int n = 0;
  r.startRoutine(r.counter(&n));
  r.setEnabled(false);
  world.frames(3);
  EXPECT_EQ(n, 4);
}

TEST_F(RoutineTest, StopByHandleAndStartOnInactiveObject) {
  int n = 0;
  RoutineHandle h = r.startRoutine(r.counter(&n));
  world.frames(2);
  // The count stands at 3 here, one from the start and two from the frames, and the next two
  // frames must not add to it.
  r.stopRoutine(h);
  world.frames(2);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(world.scheduler().running(h));

  std::vector<std::string> logs;
  world.output().addListener([&](const OutputRecord& rec) { logs.push_back(rec.text); });
  r.sceneObject().setActive(false);
  // An inactive object cannot start a routine: the returned handle reads as false and a single
  // record is put out.
  EXPECT_FALSE(r.startRoutine(r.counter(&n)));
  EXPECT_EQ(logs.size(), 1u);
}

TEST_F(RoutineTest, DestroyingTheComponentEndsItsRoutines) {
  int n = 0;
  r.startRoutine(r.counter(&n));
  // Destruction waits for the end of the next frame, so the counter gets one more step, from 1 to
  // 2.
  world.destroy(r);
  world.frames(3);
  EXPECT_EQ(n, 2);  // its last frame ran, then nothing
  EXPECT_EQ(world.scheduler().waitingCount(), 0u);
}

// Delayed calls differ from routines in that they go on while the object is inactive. By the time
// of the cancel the one-shot has run, so cancelling by name ends the repeating call.
TEST_F(RoutineTest, DelayedCallsByNameSurviveDeactivationAndCanBeCancelled) {
  r.callLater("tick", 0.25f);
  r.callRepeating("tick", 1.f, 1.f);
  EXPECT_TRUE(r.isCallPending("tick"));
  r.sceneObject().setActive(false);
  world.frames(30);  // 3 s: one-shot + repeats at 1, 2, 3
  EXPECT_EQ(r.log.size(), 4u);
  r.cancelCall("tick");
  EXPECT_FALSE(r.isCallPending("tick"));
  world.frames(30);
  EXPECT_EQ(r.log.size(), 4u);
}

// A thousand waits of 100 s and more stay pending while the single 0.1 s wait ends within two
// frames. The count afterwards shows that it alone has left.
TEST_F(RoutineTest, ManyWaitersCostOnlyWhatIsDue) {
  std::vector<Routines*> holders;
  for (int i = 0; i < 1000; ++i) r.startRoutine(r.waitGame(100.f + i, "late"));
  r.startRoutine(r.waitGame(0.1f, "soon"));
  world.frames(2);
  EXPECT_EQ(r.log, (std::vector<std::string>{"soon"}));
  EXPECT_EQ(world.scheduler().waitingCount(), 1000u);
}

class BaseOps : public Component {
  CD_COMPONENT(BaseOps)
 public:
  int calls = 0;
  void poke() { ++calls; }
};

// Adds no operation of its own, so poke has to be found through its base class.
class DerivedOps : public BaseOps {
  CD_COMPONENT(DerivedOps)
};

// The operation is registered for the base class only. Searching by the base name finds the
// derived component, and calling by name on that component runs the inherited method.
TEST(OperationRegistryTest, BaseClassOperationsRunOnSubclassesFoundByTheBaseName) {
  OperationRegistry ops;
  ops.add<BaseOps>("poke", &BaseOps::poke);
  World world(WorldConfig{60, 1, &ops});
  world.createObject("plain").attach<Quiet>();
  DerivedOps& d = world.createObject("derived").attach<DerivedOps>();
  std::vector<Component*> found = world.componentsOfClass("BaseOps");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &d);
  EXPECT_TRUE(world.callOperation(d, "poke"));
  EXPECT_EQ(d.calls, 1);
  EXPECT_TRUE(world.componentsOfClass("Quiet").size() == 1u) << "an unregistered class is found by its own name";
}

TEST(SceneManagerTest, LoadsTakeEffectAtTheEndOfTheFrameAndPersistentObjectsSurvive) {
  World world;
  std::vector<std::string> scenes, errors;
  world.output().addListener([&](const OutputRecord& r) {
    if (r.kind == OutputKind::Scene) scenes.push_back(r.name);
    if (r.kind == OutputKind::Log && r.level == LogLevel::Error) errors.push_back(r.text);
  });
  // Handles rather than pointers, because the test asks after the load whether each object still
  // exists.
  Ref<SceneObject> keeper, local;
  world.scenes().add("First", [&](World& w) {
    SceneObject& k = w.createObject("keeper");
    w.keepAcrossLoads(k);
    keeper = &k;
    local = &w.createObject("local");
  });
  world.scenes().add("Second", [&](World& w) { w.createObject("second"); });
  // Takes effect at once, unlike load, which leaves the old scene active until the end of the
  // frame.
  world.startScene(0);
  EXPECT_EQ(world.scenes().activeName(), "First");

  // An unknown name logs one error and leaves the active scene as it is.
  world.scenes().load("Nowhere");
  EXPECT_EQ(errors.size(), 1u);
  world.scenes().load("Second");
  EXPECT_EQ(world.scenes().activeName(), "First");
  world.frame();
  EXPECT_EQ(world.scenes().activeName(), "Second");
  EXPECT_TRUE(keeper);
  EXPECT_FALSE(local);
  EXPECT_NE(world.findPath("second"), nullptr);
  EXPECT_EQ(scenes, (std::vector<std::string>{"First", "Second"}));

  world.scenes().load(1);  // reloading builds a fresh copy
  world.frame();
  // Two objects remain: the keeper carried over from the first scene and one fresh "second". The
  // earlier "second" went with the old copy of its scene.
  EXPECT_EQ(world.findAllWithTag("Untagged").size(), 2u);
}

}  // namespace
}  // namespace cd

namespace cd {
namespace {

// A scene loaded at once, between frames, tears down components still waiting for their start.
TEST_F(WorldTest, ComponentsDestroyedBeforeTheirStartAreSkipped) {
  world.scenes().add("a", [&](World& w) { w.createObject("a").attach<Probe>(&journal); });
  world.scenes().add("b", [&](World& w) { w.createObject("b").attach<Probe>(&journal); });
  world.startScene(0);
  // No frame runs between the two starts, so the first probe is torn down with its start still
  // due. That start must be skipped, and only the second probe's start may appear.
  world.startScene(1);
  world.frames(2);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:start"), 0);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "b:start"), 1);
}

}  // namespace
}  // namespace cd
