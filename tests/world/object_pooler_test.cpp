/*
 * Builds ObjectPooler scenes in code and checks which members are handed out, where they land and
 * what happens at the edges. The pooler() helper copies an object carrying the pool list, and by
 * the time the copy is returned the members stand in myObj and their queues in poolDictionary,
 * with no frame run. Tests call SpawnFromPool and pass the returned pointers to indices(), which
 * turns them into creation numbers, so a rotation reads as a list such as 1, 2, 3, 1. Creation
 * order in myObj stays fixed while the queues advance with hand-outs.
 */
#include "world/object_pooler.h"

#include <gtest/gtest.h>

#include "platform/packages/minimap.h"
#include "world/population_fixture.h"

namespace cd {
namespace {

class ObjectPoolerTest : public PopulationFixture {
 protected:
  // A template of plain objects named `name`, with a minimap marker when asked.
  static Template member(const std::string& name, bool marker = false) {
    // Both captures are by value because the template is stored in a Pool and runs after member()
    // has returned.
    return [name, marker](World& w) -> SceneObject& {
      SceneObject& o = w.createObject(name);
      // The marker sits on a child, not on the member itself, so whoever looks for it has to
      // search below the member.
      if (marker) w.createObject("Marker", &o).attach<MinimapItem>();
      return o;
    };
  }
  ObjectPooler& pooler(std::vector<Pool> pools, MinimapRenderer* minimap = nullptr) {
    SceneObject& o = world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& g = w.createObject("Pooler");
      auto& p = g.attach<ObjectPooler>();
      // The pools must be set inside the builder, since the members are already made when
      // buildCopy returns. Moving empties the captured list, so this builder is good for one run.
      p.pools = std::move(pools);
      p.addToList = minimap;
      return g;
    });
    return *o.component<ObjectPooler>();
  }
  // Which member of `all` each handed-out object is, from 1.
  static std::vector<int> indices(const std::vector<Ref<SceneObject>>& all, const std::vector<SceneObject*>& got) {
    // An object that is not in `all` adds no entry, so the result comes out shorter than `got` and
    // the comparison in the test fails.
    std::vector<int> out;
    for (SceneObject* o : got)
      for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == o) out.push_back(static_cast<int>(i) + 1);
    return out;
  }
};

TEST_F(ObjectPoolerTest, BuildsEveryPoolAtCreationInactiveUnderItsParent) {
  SceneObject& holder = world.createObject("Holder");
  holder.transform().setPosition({5, 0, 0});
  ObjectPooler& p = pooler({{"crate", member("Crate"), 2, 1, &holder}, {"cone", member("Cone"), 3, 1, nullptr}});
  ASSERT_EQ(p.myObj.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SceneObject* o = p.myObj[i].get();
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->active());
    EXPECT_EQ(o->name(), i < 2 ? "Crate" : "Cone");
    EXPECT_EQ(o->parent(), i < 2 ? &holder : nullptr);
  }
  EXPECT_EQ(p.poolDictionary.at("crate").size(), 2u);
  EXPECT_EQ(p.poolDictionary.at("cone").size(), 3u);
}

TEST_F(ObjectPoolerTest, HandsOutInRotationAndPlacesEachMemberActiveAtThePose) {
  ObjectPooler& p = pooler({{"crate", member("Crate"), 3, 1, nullptr}});
  std::vector<SceneObject*> got;
  // Five hand-outs from three members wrap once, giving 1, 2, 3, 1, 2 and leaving member 3 at the
  // front of the queue.
  for (int i = 0; i < 5; ++i) {
    Vector3 at{static_cast<float>(i), 1, 2};
    std::vector<SceneObject*> one = p.SpawnFromPool("crate", at, Quaternion::yaw(90), 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0]->activeInScene());
    EXPECT_EQ(one[0]->transform().position(), at);
    EXPECT_NEAR(one[0]->transform().eulerAngles().y, 90, 1e-3);
    got.push_back(one[0]);
  }
  EXPECT_EQ(indices(p.myObj, got), (std::vector<int>{1, 2, 3, 1, 2}));
  // The oldest is moved even though it is still out: member 3 is next, then 1.
  EXPECT_EQ(indices(p.myObj, p.SpawnFromPool("crate", {}, {}, 2)), (std::vector<int>{3, 1}));
}

TEST_F(ObjectPoolerTest, MoreThanThePoolHoldsPlacesTheFirstMemberTwiceAtTheSamePosition) {
  ObjectPooler& p = pooler({{"crate", member("Crate"), 3, 1, nullptr}});
  std::vector<SceneObject*> got = p.SpawnFromPool("crate", {7, 0, 7}, {}, 4);
  EXPECT_EQ(indices(p.myObj, got), (std::vector<int>{1, 2, 3, 1}));
  // Four pointers name three objects here: got[0] and got[3] are both member 1.
  for (SceneObject* o : got) EXPECT_EQ(o->transform().position(), (Vector3{7, 0, 7}));
  // Zero and negative amounts give an empty list rather than an error.
  EXPECT_TRUE(p.SpawnFromPool("crate", {}, {}, 0).empty());
  EXPECT_TRUE(p.SpawnFromPool("crate", {}, {}, -2).empty());
}

TEST_F(ObjectPoolerTest, AnUnknownTagWarnsAndChangesNothing) {
  ObjectPooler& p = pooler({{"crate", member("Crate"), 2, 1, nullptr}});
  EXPECT_TRUE(p.SpawnFromPool("Crate", {}, {}, 1).empty());  // tags are case-sensitive
  EXPECT_EQ(warnings, (std::vector<std::string>{"Pool with tag Crate doesn't exist."}));
  for (const Ref<SceneObject>& o : p.myObj) EXPECT_FALSE(o->active());
  // The failed call must not have advanced the crate queue, so member 1 is still the next one.
  EXPECT_EQ(indices(p.myObj, p.SpawnFromPool("crate", {}, {}, 1)), (std::vector<int>{1}));
}

TEST_F(ObjectPoolerTest, SpawnAmountIsTheFirstPoolsForItsTagAndOneForAnUnknownTag) {
  ObjectPooler& p = pooler({{"crate", member("Crate"), 1, 4, nullptr},
                            {"cone", member("Cone"), 1, 2, nullptr},
                            {"crate", member("Crate2"), 1, 9, nullptr}});
  EXPECT_EQ(p.GetSpawnAmount("crate"), 4);
  EXPECT_EQ(p.GetSpawnAmount("cone"), 2);
  EXPECT_EQ(p.GetSpawnAmount("barrel"), 1);
  // The repeated tag's later pool is made but never handed out.
  EXPECT_EQ(p.myObj.size(), 3u);
  // Two from a queue of one gives the same member twice. Had the later pool joined the queue, the
  // second entry would be Crate2.
  EXPECT_EQ(p.SpawnFromPool("crate", {}, {}, 2)[1]->name(), "Crate");
  ASSERT_EQ(warnings.size(), 1u);
  // The check looks for the tag inside the warning and leaves the rest of its wording free.
  EXPECT_NE(warnings[0].find("crate"), std::string::npos);
}

TEST_F(ObjectPoolerTest, HandedOutMembersGoUnderTheirPoolsParentKeepingTheirWorldPose) {
  SceneObject& holder = world.createObject("Holder");
  // The holder is moved and turned so that local and world pose differ: a world yaw of 90 under a
  // parent at 45 is a local yaw of 45.
  holder.transform().setPositionAndRotation({10, 0, 0}, Quaternion::yaw(45));
  ObjectPooler& p = pooler({{"crate", member("Crate"), 1, 1, &holder}});
  SceneObject* o = p.SpawnFromPool("crate", {3, 1, 4}, Quaternion::yaw(90), 1).at(0);
  EXPECT_EQ(o->parent(), &holder);
  EXPECT_NEAR(Vector3::distance(o->transform().position(), {3, 1, 4}), 0, 1e-4);
  EXPECT_NEAR(o->transform().eulerAngles().y, 90, 1e-3);
}

TEST_F(ObjectPoolerTest, DisablingPutsEveryMemberAwayAtTheOriginAndTheQueueGoesOn) {
  ObjectPooler& p = pooler({{"crate", member("Crate"), 3, 1, nullptr}});
  // Two of the three are out and moved, so the reset below covers both used and unused members.
  p.SpawnFromPool("crate", {5, 5, 5}, Quaternion::yaw(30), 2);
  p.setEnabled(false);
  for (const Ref<SceneObject>& o : p.myObj) {
    EXPECT_FALSE(o->active());
    EXPECT_EQ(o->transform().position(), Vector3::zero());
    EXPECT_EQ(o->transform().rotation(), Quaternion::identity());
  }
  // Putting members away does not rewind the queue: 1 and 2 were handed out, so 3 follows. The
  // call also works while the component is disabled.
  EXPECT_EQ(indices(p.myObj, p.SpawnFromPool("crate", {}, {}, 1)), (std::vector<int>{3}));
}

TEST_F(ObjectPoolerTest, DestroyingThePoolerLeavesItsMembersAsTheyAre) {
  SceneObject& holder = world.createObject("Holder");
  ObjectPooler& p = pooler({{"crate", member("Crate"), 1, 1, &holder}});
  // Held as a Ref so that the test can tell whether the member outlived its pooler.
  Ref<SceneObject> out = p.SpawnFromPool("crate", {5, 0, 5}, {}, 1).at(0);
  world.destroy(p.sceneObject());
  world.frame();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->active());
  EXPECT_EQ(out->transform().position(), (Vector3{5, 0, 5}));
}

TEST_F(ObjectPoolerTest, MembersMinimapMarkersAreHighlightedAndAMemberWithoutOneIsStillPooled) {
  SceneObject& mapObject = world.createObject("Minimap");
  MinimapRenderer& minimap = mapObject.attach<MinimapRenderer>();
  ObjectPooler& p = pooler({{"pin", member("Pin", true), 2, 1, nullptr}, {"crate", member("Crate"), 1, 1, nullptr}},
                           &minimap);
  ASSERT_EQ(p.myObj.size(), 3u);
  std::vector<MinimapItem*> items = minimap.items();
  ASSERT_EQ(items.size(), 2u);
  // Items are registered in member order, and each one belongs to the child made by member(), not
  // to the pooled object.
  EXPECT_EQ(&items[0]->sceneObject(), p.myObj[0]->children()[0].get());
  EXPECT_EQ(&items[1]->sceneObject(), p.myObj[1]->children()[0].get());
  EXPECT_EQ(p.SpawnFromPool("crate", {}, {}, 1).size(), 1u);
}

TEST_F(ObjectPoolerTest, AMemberDestroyedElsewhereDropsOutOfTheRotation) {
  ObjectPooler& p = pooler({{"crate", member("Crate"), 3, 1, nullptr}});
  world.destroy(*p.myObj[0]);
  world.frame();
  // Two live members remain, so a request for three wraps to 2, 3, 2. The dead member keeps its
  // slot in myObj, which is why the numbers do not shift.
  EXPECT_EQ(indices(p.myObj, p.SpawnFromPool("crate", {}, {}, 3)), (std::vector<int>{2, 3, 2}));
}

}  // namespace
}  // namespace cd
