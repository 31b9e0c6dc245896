/*
 * Checks small scene components that act on a timer, on being enabled or on a trigger volume. Most
 * tests stop just before a deadline, check that nothing has happened, then step just past it.
 * Holding the pace at 0 while frames go on separates delays in game time, which stand still, from
 * delays in real time, which run on. Objects tested against a volume are kinematic bodies moved by
 * setting their position, and a few frames must run before the volume's reaction is checked.
 */
#include "world/scene_utilities.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/physics_components.h"
#include "world/scene_fixture.h"

namespace cd {
namespace {

using TimersTest = SceneFixture;

// --- DisableAfterTime, enableFalse

struct SelfDisableCase {
  const char* name;
  std::function<void(SceneObject&)> attach;
  // The expected wait in game seconds. The enableFalse case sets no time on its component, so its
  // 2 s is the component's own fixed delay.
  double delay;
};

TEST_F(TimersTest, SelfDisablersWaitTheirGameTimeDelay) {
  const SelfDisableCase cases[] = {
      {"DisableAfterTime 1.5 s", [](SceneObject& o) { o.attach<DisableAfterTime>().time = 1.5f; }, 1.5},
      {"DisableAfterTime 4 s", [](SceneObject& o) { o.attach<DisableAfterTime>().time = 4.f; }, 4.0},
      {"enableFalse", [](SceneObject& o) { o.attach<enableFalse>(); }, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.pace().closeAll();
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& g = w.createObject(c.name);
      c.attach(g);
      return g;
    });
    // Ends 0.1 s before the deadline; after the pause another 0.2 s carries the object 0.1 s past
    // it. The 10 s spent paused must not count toward the delay.
    seconds(c.delay - 0.1);
    EXPECT_TRUE(o.active());
    // Game time: a paused game holds the object up however long it stays paused.
    world.pace().open({"paused", 0.f});
    seconds(10);
    EXPECT_TRUE(o.active());
    world.pace().closeAll();
    seconds(0.2);
    EXPECT_FALSE(o.active());
  }
}

TEST_F(TimersTest, EnableFalseReenabledStartsAFreshWaitAndTheOldOneNeverFinishes) {
  SceneObject& o = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& g = w.createObject("flash");
    g.attach<enableFalse>();
    return g;
  });
  seconds(1.5);
  o.setActive(false);
  o.setActive(true);
  seconds(1.5);  // 3 s since the first enable: that wait would have ended by now
  EXPECT_TRUE(o.active());
  // The second wait is 1.5 s old here and would end during the second spent inactive. The object
  // still has to last 1.9 s after coming back, so the time before and during the inactive spell
  // counts for nothing.
  o.setActive(false);
  seconds(1);
  o.setActive(true);
  seconds(1.9);
  EXPECT_TRUE(o.active());
  seconds(0.2);
  EXPECT_FALSE(o.active());
}

// --- ActivateMe

class ActivateMeTest : public SceneFixture {
 protected:
  // Must stay above opener, whose builder stores a reference to this panel; members are
  // initialised in the order they are declared.
  SceneObject& panel = [this]() -> SceneObject& {
    SceneObject& p = world.createObject("panel");
    p.setActive(false);
    return p;
  }();
  SceneObject& opener = world.buildCopy([this](World& w) -> SceneObject& {
    SceneObject& g = w.createObject("opener");
    g.attach<ActivateMe>().myPanl = panel;
    return g;
  });
};

TEST_F(ActivateMeTest, ShowsItsPanelAfterThreeRealSecondsEvenWhilePaused) {
  world.pace().open({"paused", 0.f});
  seconds(2.9);
  EXPECT_FALSE(panel.active());
  seconds(0.2);
  EXPECT_TRUE(panel.active());
}

TEST_F(ActivateMeTest, DeactivatedBeforeTheDelayItShowsNothingUntilEnabledAgain) {
  // Two of the three seconds pass before the opener goes inactive. If that time were kept, the
  // panel would show 1 s after the opener returns; instead it takes the full 3 s again.
  seconds(2);
  opener.setActive(false);
  seconds(5);
  EXPECT_FALSE(panel.active());
  opener.setActive(true);
  seconds(2.9);
  EXPECT_FALSE(panel.active());
  seconds(0.2);
  EXPECT_TRUE(panel.active());
}

TEST_F(ActivateMeTest, AnUnsetPanelIsSkipped) {
  opener.component<ActivateMe>()->myPanl.reset();
  // Switching off and on starts a new wait with the reference already empty, and 4 s is enough for
  // that wait to run out.
  opener.setActive(false);
  opener.setActive(true);
  seconds(4);
  EXPECT_FALSE(panel.active());
  EXPECT_TRUE(logs.empty());
}

// --- EnableIt

class EnableItTest : public SceneFixture {
 protected:
  // Makes the objects inactive from the start, so a later active state can only come from the
  // component under test.
  SceneObject& hidden(const char* name) {
    SceneObject& g = world.createObject(name);
    g.setActive(false);
    return g;
  }
  EnableIt& make(bool gameplayAD, bool pauseObj = false) {
    SceneObject& g = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& o = w.createObject("enabler");
      auto& e = o.attach<EnableIt>();
      e.obj = shown;
      e.gameplayAD = gameplayAD;
      e.adObject = ad;
      e.pauseObj = pauseObj;
      return o;
    });
    return *g.component<EnableIt>();
  }
  SceneObject& shown = hidden("shown");
  SceneObject& ad = hidden("ad");
};

TEST_F(EnableItTest, ShowsItsObjectEachTimeItIsEnabled) {
  EnableIt& e = make(false);
  EXPECT_TRUE(shown.active());
  // Hidden by hand, so that the second showing has to come from enabling the component again.
  shown.setActive(false);
  e.sceneObject().setActive(false);
  e.sceneObject().setActive(true);
  EXPECT_TRUE(shown.active());
  // Long enough for two showings, at 34 s and 79 s, if the cycle were running.
  seconds(100);
  EXPECT_FALSE(ad.active());  // no cycle without gameplayAD
}

TEST_F(EnableItTest, AdObjectIsShownElevenSecondsOutOfEveryFortyFive) {
  make(true);
  struct Sample {
    double at;
    bool shown;
  };
  // The object is hidden for 34 s and shown for 11 s, then the cycle repeats: shown from 34 to 45
  // s and again from 79 to 90 s. Each change is sampled 0.2 s before and after.
  const Sample samples[] = {{33.8, false}, {34.2, true}, {44.8, true}, {45.2, false},
                            {78.8, false}, {79.2, true}, {89.8, true}, {90.2, false}};
  double now = 0;
  for (const Sample& s : samples) {
    seconds(s.at - now);
    now = s.at;
    EXPECT_EQ(ad.active(), s.shown) << "at " << s.at << " s";
  }
}

TEST_F(EnableItTest, PauseObjHoldsTheShowingBackButNotTheHiding) {
  EnableIt& e = make(true, /*pauseObj=*/true);
  // The showing due at 34 s is skipped, not put off: once pauseObj is cleared at 40 s the object
  // waits for the next one at 79 s. Setting pauseObj again while it is showing does not stop the
  // hiding at 90 s.
  seconds(40);
  EXPECT_FALSE(ad.active());
  e.pauseObj = false;
  seconds(40);  // shown from 79 s
  EXPECT_TRUE(ad.active());
  e.pauseObj = true;
  seconds(10.2);  // hidden at 90 s
  EXPECT_FALSE(ad.active());
}

// --- RotateItself

class RotateItselfTest : public SceneFixture {
 protected:
  SceneObject& player = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& p = w.createObject("player");
    p.setTag("Player");
    // Well outside the billboard's box, which reaches 2 m from its centre on each axis.
    p.transform().setPosition({10, 0, 0});
    p.attach<SphereCollider>().radius = 0.5f;
    p.attach<Body>().isKinematic = true;
    return p;
  });
  // Built after player, which its builder stores.
  RotateItself& rotator = *world.buildCopy([this](World& w) -> SceneObject& {
                             SceneObject& g = w.createObject("billboard");
                             auto& box = g.attach<BoxCollider>();
                             box.isTrigger = true;
                             box.size = {4, 4, 4};
                             g.attach<RotateItself>().player = player;
                             return g;
                           }).component<RotateItself>();
  Vector3 facing() const { return rotator.transform().forward(); }
};

void expectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(RotateItselfTest, FacesThePlayersHorizontalPositionAtEachTurn) {
  world.frames(2);
  EXPECT_EQ(world.instance<RotateItself>().get(), &rotator);
  expectNear(facing(), {1, 0, 0});
  // With the height kept, the heading would point mostly upward; dropping y leaves (0, 0, -10),
  // which gives (0, 0, -1).
  player.transform().setPosition({0, 30, -10});  // far above: only the heading follows
  seconds(1.8);
  expectNear(facing(), {1, 0, 0});  // the next turn is 2 s after the first
  seconds(0.3);
  expectNear(facing(), {0, 0, -1});
}

TEST_F(RotateItselfTest, HoldsItsHeadingWhileThePlayerIsInItsVolume) {
  world.frames(2);
  // Inside the box, and off the current heading: a turn toward this point would give about (0.71,
  // 0, 0.71).
  player.transform().setPosition({1, 0, 1});
  seconds(0.2);
  EXPECT_TRUE(rotator.player_Triggered);
  // Spans more than one 2 s turn, so an unchanged heading means those turns were held back.
  seconds(4.5);
  expectNear(facing(), {1, 0, 0});
  player.transform().setPosition({-10, 0, 0});
  seconds(0.2);
  EXPECT_FALSE(rotator.player_Triggered);
  // Turns come every 2 s, so at least one falls within this wait after the player has left.
  seconds(2);
  expectNear(facing(), {-1, 0, 0});
}

TEST_F(RotateItselfTest, OnlyThePlayerTagCountsAndAMissingPlayerIsSkipped) {
  // The crate keeps its default position, as the billboard does, so the two overlap and only the
  // missing tag keeps the flag off.
  world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& o = w.createObject("crate");
    o.attach<SphereCollider>();
    o.attach<Body>().isKinematic = true;
    return o;
  });
  seconds(0.2);
  EXPECT_FALSE(rotator.player_Triggered);
  expectNear(facing(), {1, 0, 0});
  world.destroy(player);
  // Covers two turn times with the player destroyed; the heading must hold and nothing may be
  // logged.
  seconds(4);
  expectNear(facing(), {1, 0, 0});
  EXPECT_TRUE(logs.empty());
}

TEST(RotateItselfInstance, EachWorldKeepsItsOwn) {
  // Declared before the worlds, which hold a pointer to it, so it is destroyed after them.
  OperationRegistry ops;
  registerSceneUtilityOperations(ops);
  World a(WorldConfig{60, 1, &ops}), b(WorldConfig{60, 1, &ops});
  RotateItself& ra = a.createObject("r").attach<RotateItself>();
  a.frame();
  EXPECT_EQ(a.instance<RotateItself>().get(), &ra);
  EXPECT_FALSE(b.instance<RotateItself>());
}

// --- ChildFinder

TEST_F(TimersTest, ChildFinderCollectsExactNamesDepthFirstAndLogsEach) {
  // The matches in the order the finder should list them: a parent before the match nested in it,
  // and one child's branch before the next child's.
  SceneObject* expected[3] = {};
  SceneObject& root = world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& r = w.createObject("wheel");  // its own object is not a descendant
    SceneObject& a = w.createObject("wheel", &r);
    SceneObject& a1 = w.createObject("wheel", &a);
    SceneObject& b = w.createObject("body", &r);
    b.setActive(false);  // inactive children are descendants all the same
    SceneObject& b1 = w.createObject("wheel", &b);
    // This name and the next differ from the wanted one only by a capital and a trailing space,
    // and neither may match.
    w.createObject("Wheel", &r);
    w.createObject("wheel ", &r);
    expected[0] = &a;
    expected[1] = &a1;
    expected[2] = &b1;
    r.attach<ChildFinder>().childNameToFind = "wheel";
    return r;
  });
  world.frame();
  const auto& found = root.component<ChildFinder>()->childrenWithName;
  ASSERT_EQ(found.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(found[i].get(), expected[i]) << i;
  EXPECT_EQ(logs, std::vector<std::string>(3, "Found child: wheel"));
}

// --- GetObjectsFromGameManager

class ClearingVolumeTest : public SceneFixture {
 protected:
  SceneObject& volume = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& g = w.createObject("volume");
    auto& box = g.attach<BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 4, 4};
    auto& v = g.attach<GetObjectsFromGameManager>();
    v.targsToDestroy = {"Pinata", "Cactus"};
    v.destroyDelayTime = 1.5f;
    return g;
  });
  // Returns a Ref because the object may be destroyed during the test; the Ref then tests false,
  // where a plain reference would dangle. The object is built 20 m away in these tests and moved
  // into the volume later.
  Ref<SceneObject> mover(const char* tag, Vector3 at) {
    return &world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& o = w.createObject(tag);
      o.setTag(tag);
      o.transform().setPosition(at);
      o.attach<SphereCollider>();
      o.attach<Body>().isKinematic = true;
      return o;
    });
  }
};

TEST_F(ClearingVolumeTest, DestroysTaggedObjectsAfterTheDelayAndIgnoresOthers) {
  Ref<SceneObject> pinata = mover("Pinata", {20, 0, 0});
  Ref<SceneObject> cactus = mover("Cactus", {-20, 0, 0});
  Ref<SceneObject> car = mover("Untagged", {0, 0, 20});
  world.frame();
  // All three enter together, so the delay is the same for the two listed tags, and the car shows
  // that being inside is not enough.
  for (const auto& o : {pinata, cactus, car}) o->transform().setPosition({0, 0, 0});
  seconds(1.4);
  EXPECT_TRUE(pinata);
  EXPECT_TRUE(cactus);
  seconds(0.3);
  EXPECT_FALSE(pinata);
  EXPECT_FALSE(cactus);
  seconds(5);
  EXPECT_TRUE(car);
}

TEST_F(ClearingVolumeTest, ADestroyOnItsWayHappensEvenIfTheVolumeGoesFirst) {
  Ref<SceneObject> pinata = mover("Pinata", {20, 0, 0});
  world.frame();
  pinata->transform().setPosition({0, 0, 0});
  // Gives the volume a few frames to notice the object before it is destroyed itself. With the 1.5
  // s that follow, 1.6 s pass in all, just over the delay.
  seconds(0.1);
  world.destroy(volume);
  seconds(1.5);
  EXPECT_FALSE(pinata);
}

TEST_F(ClearingVolumeTest, TheDelayIsGameTime) {
  Ref<SceneObject> pinata = mover("Pinata", {20, 0, 0});
  world.frame();
  pinata->transform().setPosition({0, 0, 0});
  seconds(0.1);
  world.pace().open({"paused", 0.f});
  // Over three times the delay in real time, yet only the 0.1 s before the pause and the 1.5 s
  // after it count.
  seconds(5);
  EXPECT_TRUE(pinata);
  world.pace().closeAll();
  seconds(1.5);
  EXPECT_FALSE(pinata);
}

}  // namespace
}  // namespace cd
