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
  std::function<void(GameObject&)> attach;
  double delay;
};

TEST_F(TimersTest, SelfDisablersWaitTheirGameTimeDelay) {
  const SelfDisableCase cases[] = {
      {"DisableAfterTime 1.5 s", [](GameObject& o) { o.addComponent<DisableAfterTime>().time = 1.5f; }, 1.5},
      {"DisableAfterTime 4 s", [](GameObject& o) { o.addComponent<DisableAfterTime>().time = 4.f; }, 4.0},
      {"enableFalse", [](GameObject& o) { o.addComponent<enableFalse>(); }, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.setTimeScale(1);
    GameObject& o = world.instantiate([&](World& w) -> GameObject& {
      GameObject& g = w.createObject(c.name);
      c.attach(g);
      return g;
    });
    seconds(c.delay - 0.1);
    EXPECT_TRUE(o.activeSelf());
    // Game time: a paused game holds the object up however long it stays paused.
    world.setTimeScale(0);
    seconds(10);
    EXPECT_TRUE(o.activeSelf());
    world.setTimeScale(1);
    seconds(0.2);
    EXPECT_FALSE(o.activeSelf());
  }
}

TEST_F(TimersTest, EnableFalseReenabledStartsAFreshWaitAndTheOldOneNeverFinishes) {
  GameObject& o = world.instantiate([](World& w) -> GameObject& {
    GameObject& g = w.createObject("flash");
    g.addComponent<enableFalse>();
    return g;
  });
  seconds(1.5);
  o.setActive(false);
  o.setActive(true);
  seconds(1.5);  // 3 s since the first enable: that wait would have ended by now
  EXPECT_TRUE(o.activeSelf());
  o.setActive(false);
  seconds(1);
  o.setActive(true);
  seconds(1.9);
  EXPECT_TRUE(o.activeSelf());
  seconds(0.2);
  EXPECT_FALSE(o.activeSelf());
}

// --- ActivateMe

class ActivateMeTest : public SceneFixture {
 protected:
  GameObject& panel = [this]() -> GameObject& {
    GameObject& p = world.createObject("panel");
    p.setActive(false);
    return p;
  }();
  GameObject& opener = world.instantiate([this](World& w) -> GameObject& {
    GameObject& g = w.createObject("opener");
    g.addComponent<ActivateMe>().myPanl = panel;
    return g;
  });
};

TEST_F(ActivateMeTest, ShowsItsPanelAfterThreeRealSecondsEvenWhilePaused) {
  world.setTimeScale(0);
  seconds(2.9);
  EXPECT_FALSE(panel.activeSelf());
  seconds(0.2);
  EXPECT_TRUE(panel.activeSelf());
}

TEST_F(ActivateMeTest, DeactivatedBeforeTheDelayItShowsNothingUntilEnabledAgain) {
  seconds(2);
  opener.setActive(false);
  seconds(5);
  EXPECT_FALSE(panel.activeSelf());
  opener.setActive(true);
  seconds(2.9);
  EXPECT_FALSE(panel.activeSelf());
  seconds(0.2);
  EXPECT_TRUE(panel.activeSelf());
}

TEST_F(ActivateMeTest, AnUnsetPanelIsSkipped) {
  opener.getComponent<ActivateMe>()->myPanl.reset();
  opener.setActive(false);
  opener.setActive(true);
  seconds(4);
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_TRUE(logs.empty());
}

// --- EnableIt

class EnableItTest : public SceneFixture {
 protected:
  GameObject& hidden(const char* name) {
    GameObject& g = world.createObject(name);
    g.setActive(false);
    return g;
  }
  EnableIt& make(bool gameplayAD, bool pauseObj = false) {
    GameObject& g = world.instantiate([&](World& w) -> GameObject& {
      GameObject& o = w.createObject("enabler");
      auto& e = o.addComponent<EnableIt>();
      e.obj = shown;
      e.gameplayAD = gameplayAD;
      e.adObject = ad;
      e.pauseObj = pauseObj;
      return o;
    });
    return *g.getComponent<EnableIt>();
  }
  GameObject& shown = hidden("shown");
  GameObject& ad = hidden("ad");
};

TEST_F(EnableItTest, ShowsItsObjectEachTimeItIsEnabled) {
  EnableIt& e = make(false);
  EXPECT_TRUE(shown.activeSelf());
  shown.setActive(false);
  e.gameObject().setActive(false);
  e.gameObject().setActive(true);
  EXPECT_TRUE(shown.activeSelf());
  seconds(100);
  EXPECT_FALSE(ad.activeSelf());  // no cycle without gameplayAD
}

TEST_F(EnableItTest, AdObjectIsShownElevenSecondsOutOfEveryFortyFive) {
  make(true);
  struct Sample {
    double at;
    bool shown;
  };
  const Sample samples[] = {{33.8, false}, {34.2, true}, {44.8, true}, {45.2, false},
                            {78.8, false}, {79.2, true}, {89.8, true}, {90.2, false}};
  double now = 0;
  for (const Sample& s : samples) {
    seconds(s.at - now);
    now = s.at;
    EXPECT_EQ(ad.activeSelf(), s.shown) << "at " << s.at << " s";
  }
}

TEST_F(EnableItTest, PauseObjHoldsTheShowingBackButNotTheHiding) {
  EnableIt& e = make(true, /*pauseObj=*/true);
  seconds(40);
  EXPECT_FALSE(ad.activeSelf());
  e.pauseObj = false;
  seconds(40);  // shown from 79 s
  EXPECT_TRUE(ad.activeSelf());
  e.pauseObj = true;
  seconds(10.2);  // hidden at 90 s
  EXPECT_FALSE(ad.activeSelf());
}

// --- RotateItself

class RotateItselfTest : public SceneFixture {
 protected:
  GameObject& player = world.instantiate([](World& w) -> GameObject& {
    GameObject& p = w.createObject("player");
    p.setTag("Player");
    p.transform().setPosition({10, 0, 0});
    p.addComponent<SphereCollider>().radius = 0.5f;
    p.addComponent<Rigidbody>().isKinematic = true;
    return p;
  });
  RotateItself& rotator = *world.instantiate([this](World& w) -> GameObject& {
                             GameObject& g = w.createObject("billboard");
                             auto& box = g.addComponent<BoxCollider>();
                             box.isTrigger = true;
                             box.size = {4, 4, 4};
                             g.addComponent<RotateItself>().player = player;
                             return g;
                           }).getComponent<RotateItself>();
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
  player.transform().setPosition({0, 30, -10});  // far above: only the heading follows
  seconds(1.8);
  expectNear(facing(), {1, 0, 0});  // the next turn is 2 s after the first
  seconds(0.3);
  expectNear(facing(), {0, 0, -1});
}

TEST_F(RotateItselfTest, HoldsItsHeadingWhileThePlayerIsInItsVolume) {
  world.frames(2);
  player.transform().setPosition({1, 0, 1});
  seconds(0.2);
  EXPECT_TRUE(rotator.player_Triggered);
  seconds(4.5);
  expectNear(facing(), {1, 0, 0});
  player.transform().setPosition({-10, 0, 0});
  seconds(0.2);
  EXPECT_FALSE(rotator.player_Triggered);
  seconds(2);
  expectNear(facing(), {-1, 0, 0});
}

TEST_F(RotateItselfTest, OnlyThePlayerTagCountsAndAMissingPlayerIsSkipped) {
  world.instantiate([](World& w) -> GameObject& {
    GameObject& o = w.createObject("crate");
    o.addComponent<SphereCollider>();
    o.addComponent<Rigidbody>().isKinematic = true;
    return o;
  });
  seconds(0.2);
  EXPECT_FALSE(rotator.player_Triggered);
  expectNear(facing(), {1, 0, 0});
  world.destroy(player);
  seconds(4);
  expectNear(facing(), {1, 0, 0});
  EXPECT_TRUE(logs.empty());
}

TEST(RotateItselfInstance, EachWorldKeepsItsOwn) {
  OperationRegistry ops;
  registerSceneUtilityOperations(ops);
  World a(WorldConfig{60, 1, &ops}), b(WorldConfig{60, 1, &ops});
  RotateItself& ra = a.createObject("r").addComponent<RotateItself>();
  a.frame();
  EXPECT_EQ(a.instance<RotateItself>().get(), &ra);
  EXPECT_FALSE(b.instance<RotateItself>());
}

// --- ChildFinder

TEST_F(TimersTest, ChildFinderCollectsExactNamesDepthFirstAndLogsEach) {
  GameObject* expected[3] = {};
  GameObject& root = world.instantiate([&](World& w) -> GameObject& {
    GameObject& r = w.createObject("wheel");  // its own object is not a descendant
    GameObject& a = w.createObject("wheel", &r);
    GameObject& a1 = w.createObject("wheel", &a);
    GameObject& b = w.createObject("body", &r);
    b.setActive(false);  // inactive children are descendants all the same
    GameObject& b1 = w.createObject("wheel", &b);
    w.createObject("Wheel", &r);
    w.createObject("wheel ", &r);
    expected[0] = &a;
    expected[1] = &a1;
    expected[2] = &b1;
    r.addComponent<ChildFinder>().childNameToFind = "wheel";
    return r;
  });
  world.frame();
  const auto& found = root.getComponent<ChildFinder>()->childrenWithName;
  ASSERT_EQ(found.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(found[i].get(), expected[i]) << i;
  EXPECT_EQ(logs, std::vector<std::string>(3, "Found child: wheel"));
}

// --- GetObjectsFromGameManager

class ClearingVolumeTest : public SceneFixture {
 protected:
  GameObject& volume = world.instantiate([](World& w) -> GameObject& {
    GameObject& g = w.createObject("volume");
    auto& box = g.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 4, 4};
    auto& v = g.addComponent<GetObjectsFromGameManager>();
    v.targsToDestroy = {"Pinata", "Cactus"};
    v.destroyDelayTime = 1.5f;
    return g;
  });
  Ref<GameObject> mover(const char* tag, Vector3 at) {
    return &world.instantiate([&](World& w) -> GameObject& {
      GameObject& o = w.createObject(tag);
      o.setTag(tag);
      o.transform().setPosition(at);
      o.addComponent<SphereCollider>();
      o.addComponent<Rigidbody>().isKinematic = true;
      return o;
    });
  }
};

TEST_F(ClearingVolumeTest, DestroysTaggedObjectsAfterTheDelayAndIgnoresOthers) {
  Ref<GameObject> pinata = mover("Pinata", {20, 0, 0});
  Ref<GameObject> cactus = mover("Cactus", {-20, 0, 0});
  Ref<GameObject> car = mover("Untagged", {0, 0, 20});
  world.frame();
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
  Ref<GameObject> pinata = mover("Pinata", {20, 0, 0});
  world.frame();
  pinata->transform().setPosition({0, 0, 0});
  seconds(0.1);
  world.destroy(volume);
  seconds(1.5);
  EXPECT_FALSE(pinata);
}

TEST_F(ClearingVolumeTest, TheDelayIsGameTime) {
  Ref<GameObject> pinata = mover("Pinata", {20, 0, 0});
  world.frame();
  pinata->transform().setPosition({0, 0, 0});
  seconds(0.1);
  world.setTimeScale(0);
  seconds(5);
  EXPECT_TRUE(pinata);
  world.setTimeScale(1);
  seconds(1.5);
  EXPECT_FALSE(pinata);
}

}  // namespace
}  // namespace cd
