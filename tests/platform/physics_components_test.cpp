#include "platform/physics_components.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace cd {
namespace {

class ContactProbe : public Component {
  CD_COMPONENT(ContactProbe)
 public:
  std::vector<std::string> seen;
  float lastImpact = 0;
  void onTriggerEnter(Collider& other) override { seen.push_back("enter:" + other.gameObject().name()); }
  void onTriggerExit(Collider& other) override { seen.push_back("exit:" + other.gameObject().name()); }
  void onCollisionEnter(const Collision& c) override {
    seen.push_back("hit:" + c.gameObject->name());
    lastImpact = c.relativeVelocity.magnitude();
  }
};

class PhysicsComponentsTest : public ::testing::Test {
 protected:
  GameObject& ground() {
    GameObject& g = world.createObject("ground");
    g.transform().setPosition({0, -0.5f, 0});
    g.addComponent<BoxCollider>().size = {100, 1, 100};
    return g;
  }
  GameObject& ball(Vector3 at, bool kinematic = false) {
    return world.instantiate([&](World& w) -> GameObject& {
      GameObject& b = w.createObject("ball");
      b.transform().setPosition(at);
      b.addComponent<SphereCollider>();  // before the body: it attaches all the same
      b.addComponent<Rigidbody>().isKinematic = kinematic;
      b.addComponent<ContactProbe>();
      return b;
    });
  }
  GameObject& zone(Vector3 at) {
    GameObject& z = world.createObject("zone");
    z.transform().setPosition(at);
    auto& box = z.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 4, 4};
    z.addComponent<ContactProbe>();
    return z;
  }
  void seconds(float s) { world.frames(static_cast<uint64_t>(s * world.fps())); }
  World world{WorldConfig{50, 1, nullptr}};
};

TEST_F(PhysicsComponentsTest, DynamicBodyFallsAndItsTransformFollows) {
  ground();
  GameObject& b = ball({0, 5, 0});
  seconds(2);
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);
  EXPECT_EQ(b.getComponent<ContactProbe>()->seen, (std::vector<std::string>{"hit:ground"}));
  EXPECT_GT(b.getComponent<ContactProbe>()->lastImpact, 5.f);  // fell about 4.5 m
}

TEST_F(PhysicsComponentsTest, TriggerEnterAndExitReachBothSidesButDeactivationSendsNoExit) {
  GameObject& z = zone({0, 0, 0});
  GameObject& b = ball({10, 0, 0}, /*kinematic=*/true);
  world.frame();
  b.transform().setPosition({0, 0, 0});
  world.frames(3);
  auto& zs = z.getComponent<ContactProbe>()->seen;
  EXPECT_EQ(zs, (std::vector<std::string>{"enter:ball"}));
  EXPECT_EQ(b.getComponent<ContactProbe>()->seen, (std::vector<std::string>{"enter:zone"}));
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
  EXPECT_EQ(zs.size(), 4u);  // and entering again once it is back
}

TEST_F(PhysicsComponentsTest, StaticTriggerIgnoresStaticColliders) {
  GameObject& z = zone({0, 0, 0});
  GameObject& wall = world.createObject("wall");
  wall.addComponent<BoxCollider>();
  world.frames(5);
  EXPECT_TRUE(z.getComponent<ContactProbe>()->seen.empty());
}

TEST_F(PhysicsComponentsTest, ChildColliderMovesWithTheParentsBody) {
  ground();
  GameObject& car = world.instantiate([](World& w) -> GameObject& {
    GameObject& c = w.createObject("car");
    c.transform().setPosition({0, 3, 0});
    c.addComponent<Rigidbody>();
    c.addComponent<BoxCollider>();
    GameObject& door = w.createObject("door", &c);
    door.transform().setLocalPosition({2, 0, 0});
    auto& t = door.addComponent<BoxCollider>();
    t.isTrigger = true;
    return c;
  });
  seconds(2);
  Collider* door = car.transform().find("door")->gameObject().getComponent<Collider>();
  EXPECT_EQ(door->attachedRigidbody(), car.getComponent<Rigidbody>());
  EXPECT_NEAR(door->bounds().center().y, car.transform().position().y, 0.05f);
  EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsComponentsTest, RaycastFindsTheComponentAndSkipsTriggers) {
  ground();
  zone({0, 2, 0});
  world.frame();  // settings written after the colliders were made apply at the next step
  auto hit = Physics::of(world).raycast({0, 10, 0}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name(), "ground");
  EXPECT_NEAR(hit->distance, 10.f, 1e-3f);
  auto withTriggers = Physics::of(world).raycast({0, 10, 0}, Vector3::down(), kInfinity, kAllLayers,
                                                TriggerQuery::Collide);
  ASSERT_TRUE(withTriggers);
  EXPECT_EQ(withTriggers->gameObject().name(), "zone");
}

TEST_F(PhysicsComponentsTest, DestroyedObjectLeavesNothingBehind) {
  GameObject& z = zone({0, 0, 0});
  GameObject& b = ball({0, 0, 0}, true);
  world.frames(2);
  world.destroy(b);
  world.frames(2);
  EXPECT_TRUE(Physics::of(world).overlapSphere({0, 0, 0}, 0.1f).size() == 1u);  // the zone alone
  EXPECT_EQ(z.getComponent<ContactProbe>()->seen, (std::vector<std::string>{"enter:ball"}));
}

TEST_F(PhysicsComponentsTest, DragBrakesAsPerStep) {
  GameObject& b = ball({0, 100, 0});
  auto& rb = *b.getComponent<Rigidbody>();
  rb.setUseGravity(false);
  rb.setDrag(6);
  world.frame();
  rb.setVelocity({10, 0, 0});
  world.frame();  // one 0.02 s step at 50 fps
  EXPECT_NEAR(rb.velocity().x, 10 * (1 - 6 * 0.02f), 1e-3f);
}

TEST(LayersTest, NamedLayers) {
  EXPECT_EQ(layers::byName("Torq_Vehicle"), layers::TorqVehicle);
  EXPECT_EQ(layers::byName("Water"), 4);
  EXPECT_EQ(layers::byName("Enemy"), layers::Enemy);
  EXPECT_EQ(layers::byName("Nope"), -1);
}

}  // namespace
}  // namespace cd
