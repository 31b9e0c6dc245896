/*
 * Checks that colliders, bodies and transforms stay in step with the physics world, and that
 * contacts and queries report the right objects. Each physics test builds a few simple shapes,
 * moves or changes them, runs frames at 50 a second and then reads positions, ray hits or the
 * events a probe has logged. Changes made between frames are generally read after the next one,
 * and the tests that skip this frame do so on purpose. A last small test covers looking up layers
 * by name.
 */
#include "platform/physics_components.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace cd {
namespace {

// Logs its events as "kind:other object's name" in order of arrival, so a test can compare the
// whole history and catch extra or repeated events.
class ContactProbe : public Component {
  CD_COMPONENT(ContactProbe)
 public:
  std::vector<std::string> seen;
  float lastImpact = 0;
  void triggerEntered(Collider& other) override { seen.push_back("enter:" + other.sceneObject().name()); }
  void triggerExited(Collider& other) override { seen.push_back("exit:" + other.sceneObject().name()); }
  void collided(const Collision& c) override {
    seen.push_back("hit:" + c.sceneObject->name());
    lastImpact = c.relativeVelocity.magnitude();
  }
};

class PhysicsComponentsTest : public ::testing::Test {
 protected:
  // The top face lies at y = 0, half the box's 1 m height above its centre.
  SceneObject& ground() {
    SceneObject& g = world.createObject("ground");
    g.transform().setPosition({0, -0.5f, 0});
    g.attach<BoxCollider>().size = {100, 1, 100};
    return g;
  }
  SceneObject& ball(Vector3 at, bool kinematic = false) {
    // Builds the ball inside the callback, so its parts are put together as one object, much as a
    // copied object would arrive.
    return world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& b = w.createObject("ball");
      b.transform().setPosition(at);
      b.attach<SphereCollider>();  // before the body: it attaches all the same
      b.attach<Body>().isKinematic = kinematic;
      b.attach<ContactProbe>();
      return b;
    });
  }
  // The 4 m cube reaches 2 m from its centre in each direction. It has no body, so it counts as
  // static.
  SceneObject& zone(Vector3 at) {
    SceneObject& z = world.createObject("zone");
    z.transform().setPosition(at);
    auto& box = z.attach<BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 4, 4};
    z.attach<ContactProbe>();
    return z;
  }
  void seconds(float s) { world.frames(static_cast<uint64_t>(s * world.fps())); }
  World world{WorldConfig{50, 1, nullptr}};
};

TEST_F(PhysicsComponentsTest, DynamicBodyFallsAndItsTransformFollows) {
  ground();
  SceneObject& b = ball({0, 5, 0});
  // The ball falls 4.5 m, which takes just under a second, so two seconds also leave it time to
  // come to rest at its 0.5 m radius.
  seconds(2);
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);
  // Exactly one entry: lying on the ground must not report further hits.
  EXPECT_EQ(b.component<ContactProbe>()->seen, (std::vector<std::string>{"hit:ground"}));
  EXPECT_GT(b.component<ContactProbe>()->lastImpact, 5.f);  // fell about 4.5 m
}

TEST_F(PhysicsComponentsTest, TriggerEnterAndExitReachBothSidesButDeactivationSendsNoExit) {
  SceneObject& z = zone({0, 0, 0});
  // Starts 10 m away, well outside the zone, so that the later move is a true entry.
  SceneObject& b = ball({10, 0, 0}, /*kinematic=*/true);
  world.frame();
  b.transform().setPosition({0, 0, 0});
  world.frames(3);
  auto& zs = z.component<ContactProbe>()->seen;
  EXPECT_EQ(zs, (std::vector<std::string>{"enter:ball"}));
  EXPECT_EQ(b.component<ContactProbe>()->seen, (std::vector<std::string>{"enter:zone"}));
  b.transform().setPosition({10, 0, 0});
  world.frames(3);
  EXPECT_EQ(zs.back(), "exit:ball");

  b.transform().setPosition({0, 0, 0});
  world.frames(3);
  EXPECT_EQ(zs.back(), "enter:ball");
  b.setActive(false);
  world.frames(3);
  EXPECT_EQ(zs.back(), "enter:ball");  // no exit for a deactivated object
  b.setActive(true);
  world.frames(3);
  // The four entries are enter, exit, enter, enter. The missing exit of the deactivated ball
  // leaves two entries in a row.
  EXPECT_EQ(zs.size(), 4u);  // and entering again once it is back
}

TEST_F(PhysicsComponentsTest, StaticTriggerIgnoresStaticColliders) {
  SceneObject& z = zone({0, 0, 0});
  SceneObject& wall = world.createObject("wall");
  // The wall overlaps the zone from the start, but neither has a body, so no event may come.
  wall.attach<BoxCollider>();
  world.frames(5);
  EXPECT_TRUE(z.component<ContactProbe>()->seen.empty());
}

TEST_F(PhysicsComponentsTest, ChildColliderMovesWithTheParentsBody) {
  ground();
  SceneObject& car = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& c = w.createObject("car");
    c.transform().setPosition({0, 3, 0});
    c.attach<Body>();
    c.attach<BoxCollider>();
    SceneObject& door = w.createObject("door", &c);
    door.transform().setLocalPosition({2, 0, 0});
    auto& t = door.attach<BoxCollider>();
    // As a trigger, the door does not hold the car up or tip it when it reaches the ground.
    t.isTrigger = true;
    return c;
  });
  seconds(2);
  Collider* door = car.transform().find("door")->sceneObject().component<Collider>();
  // The door has no body of its own, so its collider belongs to the nearest one above it, the
  // car's.
  EXPECT_EQ(door->attachedBody(), car.component<Body>());
  EXPECT_NEAR(door->bounds().center().y, car.transform().position().y, 0.05f);
  EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsComponentsTest, RaycastFindsTheComponentAndSkipsTriggers) {
  ground();
  zone({0, 2, 0});
  world.frame();  // settings written after the colliders were made apply at the next step
  // The zone spans y = 0 to 4, so the ray passes through it first. The default query ignores it
  // and reaches the ground 10 m down.
  auto hit = Physics::of(world).raycast({0, 10, 0}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->sceneObject().name(), "ground");
  EXPECT_NEAR(hit->distance, 10.f, 1e-3f);
  auto withTriggers = Physics::of(world).raycast({0, 10, 0}, Vector3::down(), kInfinity, kAllLayers,
                                                TriggerQuery::Collide);
  ASSERT_TRUE(withTriggers);
  EXPECT_EQ(withTriggers->sceneObject().name(), "zone");
}

TEST_F(PhysicsComponentsTest, DestroyedObjectLeavesNothingBehind) {
  SceneObject& z = zone({0, 0, 0});
  SceneObject& b = ball({0, 0, 0}, true);
  world.frames(2);
  world.destroy(b);
  world.frames(2);
  EXPECT_TRUE(Physics::of(world).overlapSphere({0, 0, 0}, 0.1f).size() == 1u);  // the zone alone
  // Destroying the ball inside the zone sends no exit, just as deactivating does not.
  EXPECT_EQ(z.component<ContactProbe>()->seen, (std::vector<std::string>{"enter:ball"}));
}

TEST_F(PhysicsComponentsTest, DragBrakesAsPerStep) {
  SceneObject& b = ball({0, 100, 0});
  auto& rb = *b.component<Body>();
  // With gravity off, drag is the only thing that changes the velocity.
  rb.setUseGravity(false);
  rb.setDrag(6);
  world.frame();
  rb.setVelocity({10, 0, 0});
  world.frame();  // one 0.02 s step at 50 fps
  // Drag takes a fixed share per step: 6 times 0.02 s is 0.12, so 10 m/s becomes 8.8.
  EXPECT_NEAR(rb.velocity().x, 10 * (1 - 6 * 0.02f), 1e-3f);
}

// The physics world hears only of transforms that moved; a move of an ancestor is a move too.
TEST_F(PhysicsComponentsTest, CollidersAndBodiesFollowAMovedOrScaledAncestor) {
  // The root has neither collider nor body, so moving it tests that the change reaches its
  // children: a static post and a kinematic lift.
  SceneObject& rig = world.buildCopy([](World& w) -> SceneObject& {
    SceneObject& root = w.createObject("rig");
    SceneObject& post = w.createObject("post", &root);
    post.transform().setLocalPosition({0, 0, 10});
    post.attach<BoxCollider>();
    SceneObject& lift = w.createObject("lift", &root);
    lift.transform().setLocalPosition({0, 0, -10});
    lift.attach<Body>().isKinematic = true;
    lift.attach<BoxCollider>();
    return root;
  });
  world.frame();
  // Names whatever lies below a point, or "nothing", so a failed check shows what the ray met
  // instead.
  auto hitAt = [&](Vector3 from) {
    auto hit = Physics::of(world).raycast(from, Vector3::down(), 20);
    return hit ? hit->sceneObject().name() : std::string("nothing");
  };
  EXPECT_EQ(hitAt({0, 5, 10}), "post");
  EXPECT_EQ(hitAt({0, 5, -10}), "lift");
  rig.transform().setPosition({30, 0, 0});
  world.frame();
  EXPECT_EQ(hitAt({0, 5, 10}), "nothing");
  EXPECT_EQ(hitAt({30, 5, 10}), "post");
  EXPECT_EQ(hitAt({30, 5, -10}), "lift");
  // Scaled up, the post is wider: the collider is made again at its new size.
  rig.transform().setLocalScale({4, 1, 4});
  world.frame();
  // The scale also stretches the local offset, taking z from 10 to 40. At x = 31.5 the ray hits
  // only if the post is 4 m wide, reaching from 28 to 32.
  EXPECT_EQ(hitAt({31.5f, 5, 40}), "post");
  Bounds b = rig.transform().find("post")->sceneObject().component<Collider>()->bounds();
  EXPECT_NEAR(b.size().x, 4.f, 1e-3f);
}

// Colliders out of play are not checked each step; what was written to them meanwhile applies when
// they come back.
TEST_F(PhysicsComponentsTest, ColliderResizedWhileInactiveComesBackAtItsNewSize) {
  SceneObject& post = world.createObject("post");
  auto& box = post.attach<BoxCollider>();
  world.frame();
  post.setActive(false);
  box.size = {6, 1, 1};
  box.isTrigger = true;
  world.frames(3);
  post.setActive(true);
  // No frame has run since the post came back, so the new size must apply as soon as it is
  // activated.
  EXPECT_NEAR(box.bounds().size().x, 6.f, 0.1f);
  // x = 2.5 lies inside the new 6 m box but outside the old 1 m one. The miss here and the hit
  // below together prove both writes arrived.
  EXPECT_FALSE(Physics::of(world).raycast({2.5f, 5, 0}, Vector3::down(), 10));  // a trigger now
  EXPECT_TRUE(Physics::of(world).raycast({2.5f, 5, 0}, Vector3::down(), 10, kAllLayers, TriggerQuery::Collide));
}

// Nothing polls colliders and bodies each step: a setting written to one that stands still, or a
// new layer of its object, reaches the physics world before the next step all the same.
TEST_F(PhysicsComponentsTest, SettingsWrittenToStillObjectsReachTheNextStep) {
  SceneObject& post = world.createObject("post");
  auto& box = post.attach<BoxCollider>();
  SceneObject& b = ball({0, 5, 10});
  auto& rb = *b.component<Body>();
  // Keeps the ball hanging still, so turning gravity back on later is a write to a body that has
  // not been moving.
  rb.useGravity = false;
  world.frames(5);
  auto hits = [&](Vector3 from, uint32_t mask = kAllLayers) {
    return Physics::of(world).raycast(from, Vector3::down(), 10, mask).has_value();
  };
  EXPECT_FALSE(hits({2.5f, 5, 0}));
  box.size = {6, 1, 1};
  world.frame();
  EXPECT_TRUE(hits({2.5f, 5, 0}));
  post.setLayer(layers::Water);
  world.frame();
  // Tests both masks: the old layer must stop matching as well as the new one start.
  EXPECT_FALSE(hits({2.5f, 5, 0}, layers::mask(layers::Default)));
  EXPECT_TRUE(hits({2.5f, 5, 0}, layers::mask(layers::Water)));
  EXPECT_NEAR(b.transform().position().y, 5.f, 1e-4f);
  rb.useGravity = true;
  world.frames(25);  // half a second of falling: about 1.2 m
  // From 5 m, a fall of about 1.2 m ends near 3.8 m, which leaves some room under the limit.
  EXPECT_LT(b.transform().position().y, 4.f);
}

TEST(LayersTest, NamedLayers) {
  EXPECT_EQ(layers::byName("Torq_Vehicle"), layers::TorqVehicle);
  EXPECT_EQ(layers::byName("Water"), 4);
  EXPECT_EQ(layers::byName("Enemy"), layers::Enemy);
  // An unknown name gives -1, which is not a usable layer index, so callers must check before
  // building a mask from it.
  EXPECT_EQ(layers::byName("Nope"), -1);
}

}  // namespace
}  // namespace cd
