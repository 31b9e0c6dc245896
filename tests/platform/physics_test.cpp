#include "platform/physics.h"
#include "platform/physics_internal.h"

#include <BulletDynamics/Dynamics/btActionInterface.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

namespace cd {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fifty steps make a second; the step counts and distances expected below follow from this.
constexpr float kDt = 0.02f;

// Takes half extents, so {0.5, 0.5, 0.5} is a 1 m cube. pos is a place in the world for a static
// collider and an offset from the body once the collider is given to one.
ColliderDesc box(Vector3 half, Vector3 pos = {}, int layer = 0, bool trigger = false) {
  ColliderDesc d;
  d.shape = ColliderShape::Box;
  d.halfExtents = half;
  d.pose.position = pos;
  d.layer = layer;
  d.trigger = trigger;
  return d;
}

ColliderDesc sphere(float r, Vector3 pos = {}, int layer = 0, bool trigger = false) {
  ColliderDesc d;
  d.shape = ColliderShape::Sphere;
  d.radius = r;
  d.pose.position = pos;
  d.layer = layer;
  d.trigger = trigger;
  return d;
}

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsWorld world;

  // A 400 m square slab whose top is at y = 0.
  ColliderId ground(int layer = 0) { return world.createCollider(box({200, 0.5f, 200}, {0, -0.5f, 0}, layer)); }

  // The body must exist before its collider, which needs the id. With its default pose, shape sits
  // centred on the body; pos moves the body. Angular drag is set to zero so that a spin lasts
  // unless a test brakes it.
  BodyId body(Vector3 pos, ColliderDesc shape, float mass = 1, bool gravity = true) {
    BodyDesc d;
    d.pose.position = pos;
    d.mass = mass;
    d.useGravity = gravity;
    d.angularDrag = 0;
    BodyId b = world.createBody(d);
    world.createCollider(shape, b);
    return b;
  }

  // Events are taken after each step rather than at the end and appended, so the result is in time
  // order and a test can split one motion over several calls.
  std::vector<ContactEvent> run(int steps) {
    std::vector<ContactEvent> all;
    for (int i = 0; i < steps; ++i) {
      world.step(kDt);
      auto e = world.takeEvents();
      all.insert(all.end(), e.begin(), e.end());
    }
    return all;
  }

  static std::vector<ContactEvent> ofType(const std::vector<ContactEvent>& events, ContactEventType t) {
    std::vector<ContactEvent> out;
    for (auto& e : events)
      if (e.type == t) out.push_back(e);
    return out;
  }
};

// --- bodies ----------------------------------------------------------------------------------

// The touch with the ground is one collision from landing to leaving, asleep in between.
TEST_F(PhysicsTest, FallingBoxComesToRestOnTheGroundAndSleeps) {
  ground();
  BodyId b = body({0, 3, 0}, box({0.5f, 0.5f, 0.5f}));
  // 30 steps are 0.6 s, in which free fall takes the box from 3 to about 1.23; the 0.2 is slack.
  auto events = run(30);
  EXPECT_LT(world.pose(b).position.y, 3.f - 0.5f * 9.81f * 0.36f + 0.2f);  // free fall for 0.6 s
  auto landed = run(120);
  events.insert(events.end(), landed.begin(), landed.end());
  EXPECT_NEAR(world.pose(b).position.y, 0.5f, 0.03f);
  EXPECT_NEAR(world.velocity(b).magnitude(), 0.f, 0.05f);
  // Another 3 s lets the box be still long enough to fall asleep. The lists of all three runs are
  // joined so that an exit or a second enter at the moment of falling asleep would show in the
  // counts below.
  auto asleep = run(150);
  events.insert(events.end(), asleep.begin(), asleep.end());
  EXPECT_TRUE(world.isSleeping(b));
  EXPECT_EQ(ofType(events, ContactEventType::CollisionEnter).size(), 1u);
  EXPECT_THAT(ofType(events, ContactEventType::CollisionExit), IsEmpty());
  world.setVelocity(b, {0, 5, 0});
  EXPECT_FALSE(world.isSleeping(b));
  // One step at 5 m/s lifts the box nearly 0.1 m, above 0.55. The exit may come in this step or a
  // later one, so both lists are joined before counting.
  auto left = run(1);
  EXPECT_GT(world.pose(b).position.y, 0.55f);
  auto later = run(10);
  left.insert(left.end(), later.begin(), later.end());
  EXPECT_EQ(ofType(left, ContactEventType::CollisionExit).size(), 1u);
}

// A body asleep on scenery stays asleep only while the scenery keeps still: taking the ground away
// or moving it wakes what rests on it, and it falls or is carried.
TEST_F(PhysicsTest, ABodyAsleepOnTheGroundWakesWhenTheGroundIsRemovedOrMoved) {
  for (bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "removed" : "moved");
    PhysicsWorld fresh;
    // The helpers work on the fixture's world, so a new one is swapped in for each pass, giving
    // the second pass no leftovers from the first. The swap at the end puts the fixture's own
    // world back.
    std::swap(world, fresh);
    ColliderId g = ground();
    BodyId b = body({0, 0.6f, 0}, box({0.5f, 0.5f, 0.5f}));
    run(200);
    ASSERT_TRUE(world.isSleeping(b));
    if (remove)
      world.destroyCollider(g);
    else
      world.setColliderPose(g, Pose{{0, -1.5f, 0}, Quaternion::identity()});
    EXPECT_FALSE(world.isSleeping(b));
    run(30);
    // Without ground the box falls some 1.8 m in 0.6 s. With the slab's centre lowered to -1.5 its
    // top is at -1, so the box comes to rest near -0.5.
    EXPECT_LT(world.pose(b).position.y, remove ? -0.5f : 0.f);
    std::swap(world, fresh);
  }
}

// Moving scenery looks for the bodies touching it only when it is in a contact manifold at all: the
// dispatcher's count of them per object follows every manifold made and released.
TEST(CountingDispatcherTest, KnowsWhichObjectsAreInAManifold) {
  btDefaultCollisionConfiguration config;
  CountingDispatcher d(&config);
  btBoxShape shape(btVector3(1, 1, 1));
  btCollisionObject a, b, c;
  for (btCollisionObject* o : {&a, &b, &c}) o->setCollisionShape(&shape);
  btPersistentManifold* ab = d.getNewManifold(&a, &b);
  btPersistentManifold* ac = d.getNewManifold(&a, &c);
  EXPECT_TRUE(d.inAnyManifold(&a) && d.inAnyManifold(&b) && d.inAnyManifold(&c));
  d.releaseManifold(ab);
  EXPECT_TRUE(d.inAnyManifold(&a));
  EXPECT_FALSE(d.inAnyManifold(&b));
  EXPECT_TRUE(d.inAnyManifold(&c));
  d.releaseManifold(ac);
  EXPECT_FALSE(d.inAnyManifold(&a) || d.inAnyManifold(&c));
  EXPECT_EQ(d.getNumManifolds(), 0);
}

// A body held at rest by a steady push (a magnet, a weight) falls asleep as under gravity alone; the
// same push keeps it asleep, a different one wakes it at the next step and moves it.
TEST_F(PhysicsTest, ASteadyForceLetsARestingBodySleepAndAChangedOneWakesIt) {
  ground();
  BodyId b = body({0, 0.6f, 0}, box({0.5f, 0.5f, 0.5f}), 20);
  for (int i = 0; i < 200; ++i) {
    // A force acts for one step only, so a steady push has to be added again before each.
    world.addForce(b, {0, -50, 0});
    run(1);
  }
  ASSERT_TRUE(world.isSleeping(b));
  world.addForce(b, {0, -50, 0});
  run(1);
  EXPECT_TRUE(world.isSleeping(b));
  world.addForce(b, {0, 400, 0});  // lifts it: 20 m/s² up against 9.81 down
  run(1);
  EXPECT_FALSE(world.isSleeping(b));
  for (int i = 0; i < 20; ++i) {
    world.addForce(b, {0, 400, 0});
    run(1);
  }
  EXPECT_GT(world.pose(b).position.y, 0.9f);
}

// Whether the next push wakes a body that fell asleep under one: the same push, one within a
// thousandth of its size or no push after no push keep it asleep; anything further wakes it.
struct NextPushCase {
  Vector3 restingPush;
  Vector3 nextPush;
  bool wakes;
};

TEST_F(PhysicsTest, ASleepingBodyWakesOnlyForAPushThatDiffersFromTheLastOne) {
  const NextPushCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}, false},          {{0, -50, 0}, {0, -50, 0}, false},
      {{0, -50, 0}, {0, -50.04f, 0}, false},  {{0, -50, 0}, {0.03f, -50, 0}, false},
      {{0, -50, 0}, {0, -50.06f, 0}, true},   {{0, -50, 0}, {0, 0, 0}, true},
      {{0, 0, 0}, {0, 0, 0.0011f}, true},     {{0, 0, 0}, {0, -0.0009f, 0}, false},
      {{0, -50, 0}, {0, -50, 0.1f}, true},
  };
  for (const NextPushCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "resting push " << c.restingPush.y << ", next (" << c.nextPush.x << ", "
                                    << c.nextPush.y << ", " << c.nextPush.z << ")");
    world = PhysicsWorld();
    ground();
    BodyId b = body({0, 0.6f, 0}, box({0.5f, 0.5f, 0.5f}), 20);
    for (int i = 0; i < 200; ++i) {
      if (c.restingPush.sqrMagnitude() > 0) world.addForce(b, c.restingPush);
      run(1);
    }
    ASSERT_TRUE(world.isSleeping(b));
    if (c.nextPush.sqrMagnitude() > 0) world.addForce(b, c.nextPush);
    run(1);
    EXPECT_EQ(!world.isSleeping(b), c.wakes);
  }
}

// perStep is the factor left of a velocity after one step, 1 - drag * 0.02 and not below zero.
struct DragCase {
  float drag;
  float perStep;
};

class DragTest : public PhysicsTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, DragBrakesByOneMinusDragTimesStep) {
  auto [drag, perStep] = GetParam();
  BodyId b = body({0, 10, 0}, sphere(0.5f), 1, false);
  world.setDrag(b, drag);
  world.setAngularDrag(b, drag);
  world.setVelocity(b, {10, 0, 0});
  world.setAngularVelocity(b, {0, 4, 0});
  float v = 10, w = 4;
  for (int i = 0; i < 5; ++i) {
    world.step(kDt);
    v *= perStep;
    w *= perStep;
    EXPECT_NEAR(world.velocity(b).x, v, 1e-3f * 10) << "step " << i;
    EXPECT_NEAR(world.angularVelocity(b).y, w, 1e-3f * 4) << "step " << i;
  }
}

// Drag 80 would give 1 - 1.6 = -0.6; the factor stops at 0, so the body halts in one step and does
// not turn back.
INSTANTIATE_TEST_SUITE_P(Drags, DragTest,
                         ::testing::Values(DragCase{0, 1}, DragCase{6, 0.88f}, DragCase{15, 0.7f},
                                           DragCase{80, 0}));

struct ForceCase {
  ForceMode mode;
  float expectedDv;  // for 10 units on a 2 kg body over one 0.02 s step
};

class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, ModesScaleByMassAndStepAsNamed) {
  BodyId b = body({0, 10, 0}, sphere(0.5f), 2, false);
  world.addForce(b, {10, 0, 0}, GetParam().mode);
  world.step(kDt);
  EXPECT_NEAR(world.velocity(b).x, GetParam().expectedDv, 1e-4f);
  world.step(kDt);  // continuous forces last one step only
  EXPECT_NEAR(world.velocity(b).x, GetParam().expectedDv, 1e-4f);
}

// For 10 units on 2 kg over 0.02 s: Force gives 10 / 2 * 0.02 = 0.1, Acceleration leaves out the
// mass for 0.2, Impulse leaves out the time for 5, and VelocityChange leaves out both for 10.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ForceCase{ForceMode::Force, 0.1f}, ForceCase{ForceMode::Acceleration, 0.2f},
                                           ForceCase{ForceMode::Impulse, 5.f},
                                           ForceCase{ForceMode::VelocityChange, 10.f}));

TEST_F(PhysicsTest, GravityCanBeSwitchedOffPerBody) {
  BodyId falling = body({0, 10, 0}, sphere(0.5f));
  BodyId floating = body({5, 10, 0}, sphere(0.5f), 1, false);
  run(10);
  EXPECT_NEAR(world.velocity(falling).y, -9.81f * 0.2f, 1e-3f);
  EXPECT_EQ(world.velocity(floating).y, 0.f);
  world.setUseGravity(floating, true);
  run(10);
  EXPECT_NEAR(world.velocity(floating).y, -9.81f * 0.2f, 1e-3f);
}

TEST_F(PhysicsTest, FrozenAxesDoNotMove) {
  // Gravity is on, so the frozen y axis has to hold against it as well as against the push of 4
  // below. The free x axis keeps its 3 m/s: 1.2 m in 20 steps.
  BodyId b = body({0, 10, 0}, box({0.5f, 0.5f, 0.5f}));
  Freeze f;
  f.positionY = true;
  f.rotationX = f.rotationY = f.rotationZ = true;
  world.setFreeze(b, f);
  world.addForce(b, {3, 4, 0}, ForceMode::VelocityChange);
  world.addTorque(b, {1, 1, 1}, ForceMode::VelocityChange);
  run(20);
  Pose p = world.pose(b);
  EXPECT_NEAR(p.position.y, 10.f, 1e-5f);
  EXPECT_NEAR(p.position.x, 3 * 0.4f, 1e-3f);
  EXPECT_NEAR(Quaternion::angle(p.rotation, Quaternion::identity()), 0.f, 1e-3f);
}

TEST_F(PhysicsTest, ExplosionPushesAwayFallsOffWithDistanceAndStopsAtRadius) {
  // The strength drops in a straight line with the distance to the nearest surface point, not to
  // the middle: the sphere at 2 gets 75, the one at 4 about 41.7. The last is 8.5 m away at its
  // surface, beyond the radius of 6.
  BodyId near = body({2, 10, 0}, sphere(0.5f), 1, false);
  BodyId farther = body({0, 10, 4}, sphere(0.5f), 1, false);
  BodyId outside = body({-9, 10, 0}, sphere(0.5f), 1, false);
  Vector3 centre{0, 10, 0};
  for (BodyId b : {near, farther, outside}) world.addExplosionForce(b, 100, centre, 6, 0, ForceMode::Impulse);
  world.step(kDt);
  Vector3 vn = world.velocity(near), vf = world.velocity(farther);
  EXPECT_NEAR(vn.x, 100 * (1 - 1.5f / 6), 1e-2f);  // nearest surface point is 1.5 m away
  EXPECT_NEAR(vf.z, 100 * (1 - 3.5f / 6), 1e-2f);
  EXPECT_EQ(world.velocity(outside), Vector3::zero());

  // Moving the centre down lifts what it hits.
  BodyId lifted = body({3, 10, 0}, sphere(0.5f), 1, false);
  // The 2 lowers the centre to y = 8 for the direction, so the sphere at (3, 10) is pushed along
  // (3, 2), up as well as out.
  world.addExplosionForce(lifted, 100, {0, 10, 0}, 10, 2, ForceMode::Impulse);
  world.step(kDt);
  EXPECT_GT(world.velocity(lifted).y, 10.f);
  EXPECT_GT(world.velocity(lifted).x, 10.f);
}

TEST_F(PhysicsTest, KinematicBodyMovedBySetPosePushesDynamicOnes) {
  ground();
  BodyDesc kd;
  kd.kinematic = true;
  kd.pose.position = {-3, 0.5f, 0};
  BodyId pusher = world.createBody(kd);
  world.createCollider(box({0.5f, 0.5f, 0.5f}), pusher);
  BodyId pushed = body({0, 0.5f, 0}, box({0.5f, 0.5f, 0.5f}));
  run(100);  // let the dynamic box settle and fall asleep
  for (int i = 0; i < 100; ++i) {
    // A pose set before each step moves the pusher 0.05 m per 0.02 s, which is 2.5 m/s to what it
    // touches. It ends at x = 2 with its face at 2.5, so the 1 m box must be centred near 3 or
    // beyond.
    world.setPose(pusher, {{-3 + 0.05f * float(i + 1), 0.5f, 0}, {}});
    world.step(kDt);
  }
  EXPECT_NEAR(world.pose(pusher).position.x, 2.f, 1e-4f);
  EXPECT_GT(world.pose(pushed).position.x, 2.9f);
  // Teleporting does not fling anything.
  world.teleport(pusher, {{-50, 0.5f, 0}, {}});
  world.step(kDt);
  EXPECT_EQ(world.velocity(pusher), Vector3::zero());
}

// A moved body's broadphase bounds wait for the step, unless a query comes first.
TEST_F(PhysicsTest, QueriesRightAfterAMoveFindTheBodyWhereItWasMoved) {
  for (bool kinematic : {true, false}) {
    SCOPED_TRACE(kinematic ? "kinematic" : "dynamic");
    PhysicsWorld w;
    BodyDesc d;
    d.kinematic = kinematic;
    d.useGravity = false;
    BodyId b = w.createBody(d);
    ColliderId c = w.createCollider(box({1, 1, 1}), b);
    w.step(kDt);
    w.setPose(b, {{50, 0, 0}, {}});
    // No step lies between the move and the query, so the query itself has to bring the bounds up
    // to date. The second ray makes sure that the old place is given up too.
    auto hit = w.raycast({50, 10, 0}, Vector3::down());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, c);
    EXPECT_FALSE(w.raycast({0, 10, 0}, Vector3::down()));
    w.setPose(b, {{0, 0, 80}, {}});
    EXPECT_THAT(w.overlapSphere({0, 0, 80}, 0.5f), ElementsAre(c));
    w.step(kDt);
    EXPECT_TRUE(w.raycast({0, 10, 80}, Vector3::down()));
  }
}

TEST_F(PhysicsTest, CollidersOfOneBodyMoveTogether) {
  BodyDesc d;
  d.pose.position = {0, 5, 0};
  d.useGravity = false;
  BodyId b = world.createBody(d);
  ColliderDesc left = box({0.5f, 0.5f, 0.5f});
  left.pose.position = {-1, 0, 0};
  ColliderDesc right = sphere(0.5f);
  right.pose.position = {1, 0, 0};
  // center is added to the pose, so the sphere is centred at (1, 5.5, 0) in the world and its top
  // is at 6.
  right.center = {0, 0.5f, 0};
  ColliderId l = world.createCollider(left, b);
  ColliderId r = world.createCollider(right, b);
  world.setVelocity(b, {0, 0, 10});
  run(10);
  EXPECT_NEAR(world.bounds(l).center().z, 2.f, 1e-3f);
  EXPECT_NEAR(world.bounds(r).center().z, 2.f, 1e-3f);
  EXPECT_NEAR(world.bounds(r).center().y, 5.5f, 1e-3f);
  Bounds all = world.bounds(b);
  EXPECT_NEAR(all.min.x, -1.5f, 1e-3f);
  EXPECT_NEAR(all.max.x, 1.5f, 1e-3f);
  EXPECT_NEAR(all.max.y, 6.f, 1e-3f);
  EXPECT_THAT(world.colliders(b), ElementsAre(l, r));
  auto hit = world.raycast({1, 20, 2}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, r);
  EXPECT_EQ(hit->body, b);
}

TEST_F(PhysicsTest, DestroyingABodyLeavesItsCollidersStaticWhereTheyWere) {
  BodyId b = body({0, 5, 0}, box({0.5f, 0.5f, 0.5f}));
  ColliderId c = world.colliders(b).front();
  run(5);
  float y = world.bounds(c).center().y;
  // Colliders outlive their body: this one stays where it had fallen to, is still hit by rays and
  // no longer moves. Whoever wants it gone has to destroy it as well.
  world.destroyBody(b);
  EXPECT_FALSE(world.contains(b));
  ASSERT_TRUE(world.contains(c));
  EXPECT_FALSE(world.colliderBody(c));
  run(20);
  EXPECT_NEAR(world.bounds(c).center().y, y, 1e-5f);
  auto hit = world.raycast({0, 20, 0}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, c);
}

// A static collider's bounds, asked again and again while it is moved, put on a body, carried and
// left behind, are to the bit those of a collider made where it then stands.
TEST_F(PhysicsTest, AStaticCollidersBoundsFollowEveryPlaceItStands) {
  ColliderDesc shape = box({0.5f, 1.5f, 0.25f}, {1, 2, 3});
  shape.center = {0.1f, -0.2f, 0.3f};
  ColliderId c = world.createCollider(shape);
  auto fresh = [&](Pose at) {
    PhysicsWorld other;
    ColliderDesc d = shape;
    d.pose = at;
    return other.bounds(other.createCollider(d));
  };
  auto expectSame = [](const Bounds& got, const Bounds& want, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
        << got.min.x << " " << got.min.y << " " << got.min.z << " / " << want.min.x << " " << want.min.y << " " << want.min.z;
  };
  const Pose a = shape.pose, b{{-4, 0.5f, 7}, Quaternion::euler({0, 30, 10})}, shifted{{1, 2, 9}, a.rotation},
             turned{a.position, Quaternion::euler({45, 0, 0})};
  expectSame(world.bounds(c), fresh(a), "made");
  expectSame(world.bounds(c), fresh(a), "asked again");
  for (const Pose& p : {b, a, shifted, turned, turned, a}) {
    world.setColliderPose(c, p);
    expectSame(world.bounds(c), fresh(p), "moved");
  }
  BodyId carrier = body({0, 10, 0}, box({0.5f, 0.5f, 0.5f}), 1, false);
  world.attachCollider(c, carrier, {});
  world.setPose(carrier, b);
  Bounds carried = world.bounds(c), there = fresh(world.colliderWorldPose(c));
  EXPECT_NEAR(Vector3::distance(carried.center(), there.center()), 0, 1e-4f);
  EXPECT_NEAR(Vector3::distance(carried.size(), there.size()), 0, 1e-4f);
  world.destroyBody(carrier);
  expectSame(world.bounds(c), fresh(world.colliderWorldPose(c)), "left behind");
  world.setColliderPose(c, a);
  expectSame(world.bounds(c), fresh(a), "moved back");
}

TEST_F(PhysicsTest, CollidersMoveBetweenStaticAndBodies) {
  ColliderId c = world.createCollider(box({0.5f, 0.5f, 0.5f}, {0, 0, 0}));
  world.setColliderPose(c, {{4, 0, 0}, {}});
  EXPECT_NEAR(world.bounds(c).center().x, 4.f, 1e-5f);
  ASSERT_TRUE(world.raycast({4, 10, 0}, Vector3::down()));

  BodyDesc d;
  d.pose.position = {0, 10, 0};
  d.useGravity = false;
  BodyId b = world.createBody(d);
  // The pose given here is relative to the body, so the collider jumps from x = 4 to y = 10 + 1 =
  // 11.
  world.attachCollider(c, b, {{0, 1, 0}, {}});
  EXPECT_EQ(world.colliderBody(c), b);
  EXPECT_NEAR(world.bounds(c).center().y, 11.f, 1e-5f);
  EXPECT_FALSE(world.raycast({4, 10, 0}, Vector3::down()));
  world.setVelocity(b, {1, 0, 0});
  run(50);
  EXPECT_NEAR(world.bounds(c).center().x, 1.f, 1e-3f);

  // An empty body id makes the collider static again, and the pose is then a place in the world,
  // not an offset.
  world.attachCollider(c, {}, {{-3, 0, 0}, {}});
  EXPECT_FALSE(world.colliderBody(c));
  EXPECT_THAT(world.colliders(b), IsEmpty());
  run(5);
  EXPECT_NEAR(world.bounds(c).center().x, -3.f, 1e-5f);
}

// --- collision events ------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionEnterFiresOnceWithImpactVelocityThenExitOnSeparation) {
  // Made first so that the ground has the lower id, which puts it first in the event and fixes the
  // signs of velocity and normal.
  ColliderId g = ground();
  BodyId b = body({0, 2, 0}, sphere(0.5f));
  ColliderId s = world.colliders(b).front();
  auto events = run(100);
  auto enters = ofType(events, ContactEventType::CollisionEnter);
  ASSERT_EQ(enters.size(), 1u);
  const ContactEvent& e = enters[0];
  EXPECT_EQ(e.a, g);  // lower id first
  EXPECT_EQ(e.b, s);
  // Falling 1.5 m: about 5.4 m/s downwards; a is the ground, so a - b points up.
  EXPECT_NEAR(e.relativeVelocity.y, std::sqrt(2 * 9.81f * 1.5f), 0.3f);
  EXPECT_NEAR(e.point.y, 0.f, 0.05f);
  EXPECT_NEAR(e.normal.y, -1.f, 1e-3f);  // from b (sphere) towards a (ground)
  EXPECT_THAT(ofType(events, ContactEventType::CollisionExit), IsEmpty());

  // Jumping away counts as leaving: unlike disabling a body inside a trigger, it ends the touch
  // with an exit.
  world.teleport(b, {{0, 5, 0}, {}});
  events = run(2);
  auto exits = ofType(events, ContactEventType::CollisionExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].a, g);
  EXPECT_EQ(exits[0].b, s);
}

TEST_F(PhysicsTest, NoCollisionEventsWithoutADynamicBody) {
  ground();
  world.createCollider(box({1, 1, 1}, {0, 0.5f, 0}));  // static, overlapping the ground
  BodyDesc kd;
  kd.kinematic = true;
  // Its bottom is at -0.1, so it does overlap the ground. Static and kinematic colliders alone
  // still make no collision.
  kd.pose.position = {5, 0.4f, 0};
  BodyId k = world.createBody(kd);
  world.createCollider(box({0.5f, 0.5f, 0.5f}), k);
  EXPECT_THAT(run(10), IsEmpty());
}

// --- triggers --------------------------------------------------------------------------------

class TriggerTest : public PhysicsTest {
 protected:
  ColliderId trigger;
  BodyId mover;
  ColliderId moverCollider;

  // The mover starts at rest 3.5 m clear of the trigger, without gravity, so nothing is touched
  // until a test moves it. The trigger is made first and has the lower id.
  void SetUp() override {
    trigger = world.createCollider(box({1, 1, 1}, {0, 10, 0}, 0, true));
    mover = body({-5, 10, 0}, sphere(0.5f), 1, false);
    moverCollider = world.colliders(mover).front();
  }
};

TEST_F(TriggerTest, EnterAndExitOnceEachAsABodyPassesThrough) {
  world.setVelocity(mover, {5, 0, 0});
  auto events = run(100);  // 10 m: in at x = -1.5, out at 1.5
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, ContactEventType::TriggerEnter);
  EXPECT_EQ(events[1].type, ContactEventType::TriggerExit);
  for (auto& e : events) {
    EXPECT_EQ(e.a, trigger);
    EXPECT_EQ(e.b, moverCollider);
  }
  EXPECT_NEAR(world.pose(mover).position.x, 5.f, 1e-3f);  // a trigger stops nothing
}

TEST_F(TriggerTest, DisableInsideSendsNoExitAndReEnableEntersAgain) {
  world.teleport(mover, {{0, 10, 0}, {}});
  EXPECT_EQ(ofType(run(2), ContactEventType::TriggerEnter).size(), 1u);
  world.setBodyEnabled(mover, false);
  EXPECT_THAT(run(5), IsEmpty());
  world.setBodyEnabled(mover, true);
  // Disabling drops the pair without a word, so the body still inside is a newcomer once enabled.
  auto again = run(2);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].type, ContactEventType::TriggerEnter);

  world.setColliderEnabled(trigger, false);
  EXPECT_THAT(run(3), IsEmpty());
  // The ray at (0.8, 0.8) passes inside the trigger but beside the sphere of radius 0.5, so only
  // the trigger could answer it, and a disabled one does not.
  EXPECT_FALSE(world.raycast({0.8f, 20, 0.8f}, Vector3::down(), kInfinity, kAllLayers, TriggerQuery::Collide));
  world.setColliderEnabled(trigger, true);
  EXPECT_EQ(ofType(run(2), ContactEventType::TriggerEnter).size(), 1u);
}

TEST_F(TriggerTest, DestroyInsideSendsNoExit) {
  world.teleport(mover, {{0, 10, 0}, {}});
  run(2);
  // Destroying the body alone would leave its collider standing in the trigger, so both go before
  // the next step.
  world.destroyBody(mover);
  world.destroyCollider(moverCollider);
  EXPECT_THAT(run(3), IsEmpty());
  BodyId other = body({0, 10, 0.5f}, sphere(0.5f), 1, false);
  EXPECT_EQ(ofType(run(2), ContactEventType::TriggerEnter).size(), 1u);
  world.destroyCollider(trigger);
  EXPECT_THAT(run(3), IsEmpty());
  EXPECT_TRUE(world.contains(other));
}

TEST_F(TriggerTest, StaticPairsStayQuietButABodyBorneTriggerMeetsSolidsAndTriggers) {
  world.destroyBody(mover);  // its collider stays, now static, away from the trigger
  ColliderId solid = world.createCollider(box({0.5f, 0.5f, 0.5f}, {0.5f, 10, 0}));   // static solid inside
  ColliderId other = world.createCollider(sphere(0.5f, {0, 10.5f, 0}, 0, true));    // static trigger inside
  // Made last, so its collider has a higher id than the other three. The sphere of 0.3 reaches
  // into both triggers and the solid.
  BodyId carrier = body({0, 10, 0.2f}, sphere(0.3f, {}, 0, true), 1, false);  // body carrying only a trigger
  ColliderId carried = world.colliders(carrier).front();
  auto events = run(5);
  // The static triggers meet neither each other nor the static solid; the carried trigger meets all three,
  // once per pair.
  std::vector<std::pair<ColliderId, ColliderId>> pairs;
  for (const ContactEvent& e : events) {
    EXPECT_EQ(e.type, ContactEventType::TriggerEnter);
    pairs.emplace_back(std::min(e.a, e.b), std::max(e.a, e.b));
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::pair<ColliderId, ColliderId>> expected{
      {std::min(trigger, carried), std::max(trigger, carried)},
      {std::min(solid, carried), std::max(solid, carried)},
      {std::min(other, carried), std::max(other, carried)}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pairs, expected);
  auto solidEvent = std::find_if(events.begin(), events.end(), [&](const ContactEvent& e) { return e.b == solid; });
  ASSERT_NE(solidEvent, events.end());
  // solid was made before carried, so id order alone would put it first.
  EXPECT_EQ(solidEvent->a, carried);  // against a solid, the trigger comes first
}

TEST_F(TriggerTest, TriggerOnAKinematicBodyFollowsItAndFindsStaticColliders) {
  world.destroyBody(mover);
  world.destroyCollider(moverCollider);
  // The wall spans x 5.8 to 6.2 and the zone has a radius of 1, so the touch lasts from about 4.8
  // to 7.2 on the way to 10. The wall has the lower id, yet the zone must come first as the
  // trigger.
  ColliderId wall = world.createCollider(box({0.2f, 2, 2}, {6, 0, 0}));
  BodyDesc kd;
  kd.kinematic = true;
  BodyId k = world.createBody(kd);
  ColliderId zone = world.createCollider(sphere(1, {}, 0, true), k);
  std::vector<ContactEvent> events;
  for (int i = 1; i <= 100; ++i) {
    world.setPose(k, {{0.1f * float(i), 0, 0}, {}});
    world.step(kDt);
    auto e = world.takeEvents();
    events.insert(events.end(), e.begin(), e.end());
  }
  EXPECT_NEAR(world.bounds(zone).center().x, 10.f, 1e-4f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, ContactEventType::TriggerEnter);
  EXPECT_EQ(events[0].a, zone);
  EXPECT_EQ(events[0].b, wall);
  EXPECT_EQ(events[1].type, ContactEventType::TriggerExit);
}

// A trigger box and a body made of boxes meet when the boxes (margins included) overlap, part by
// part: here a turned trigger, and a kinematic body of two parts of which only the first passes through.
TEST_F(TriggerTest, BoxesMeetATurnedTriggerBoxPartByPart) {
  world.destroyBody(mover);
  world.destroyCollider(moverCollider);
  world.destroyCollider(trigger);
  ColliderDesc turned = box({1, 1, 1}, {}, 0, true);
  turned.pose.rotation = Quaternion::yaw(45);  // reaches 1.41 m along x
  ColliderId zone = world.createCollider(turned);
  BodyDesc kd;
  kd.kinematic = true;
  kd.pose.position = {4, 0, 0};
  BodyId k = world.createBody(kd);
  ColliderId near = world.createCollider(box({0.5f, 0.5f, 0.5f}), k);
  world.createCollider(box({0.5f, 0.5f, 0.5f}, {0, 0, 4}), k);  // passes 4 m to the side
  float enteredAt = 0, leftAt = 0;
  int enters = 0, exits = 0;
  // 5 cm a step means that an event can come about one step after the boxes truly meet or part,
  // which the tolerance of 0.06 allows for.
  for (float x = 4; x >= -4; x -= 0.05f) {
    world.setPose(k, {{x, 0, 0}, {}});
    world.step(kDt);
    for (const ContactEvent& e : world.takeEvents()) {
      EXPECT_EQ(e.a, zone);
      EXPECT_EQ(e.b, near);
      if (e.type == ContactEventType::TriggerEnter) enteredAt = x, ++enters;
      if (e.type == ContactEventType::TriggerExit) leftAt = x, ++exits;
    }
  }
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
  // The boxes (margins inside their extents) touch when the mover's centre is 1.41 + 0.5 m from the zone's.
  EXPECT_NEAR(enteredAt, 1.91f, 0.06f);
  EXPECT_NEAR(leftAt, -1.91f, 0.06f);
}

TEST_F(TriggerTest, EventsComeInIdOrder) {
  ColliderId second = world.createCollider(box({1, 1, 1}, {0, 10, 0}, 0, true));
  // 1.2 m from the mover's new place, so the two spheres, 1 m across, do not touch and add no
  // events of their own.
  BodyId other = body({0, 10, -0.6f}, sphere(0.5f), 1, false);
  world.teleport(mover, {{0, 10, 0.6f}, {}});
  auto events = run(1);
  ColliderId otherCollider = world.colliders(other).front();
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::pair<ColliderId, ColliderId>> pairs;
  for (auto& e : events) pairs.emplace_back(e.a, e.b);
  // Sorted by the trigger and then by the other collider. second was made after the mover, so it
  // comes first in its pairs as a trigger, not by id.
  EXPECT_THAT(pairs, ElementsAre(std::pair{trigger, moverCollider}, std::pair{trigger, otherCollider},
                                 std::pair{second, moverCollider}, std::pair{second, otherCollider}));
}

// --- layers and queries ----------------------------------------------------------------------

TEST_F(PhysicsTest, LayerMatrixDecidesWhoCollidesIncludingLayer31) {
  ground(5);
  // Set as (5, 31) and read as (31, 5): the matrix is symmetric. Layer 31 is the top bit of a
  // 32-bit mask, where a signed shift could go wrong.
  world.setLayerCollision(5, 31, false);
  EXPECT_FALSE(world.layerCollision(31, 5));
  EXPECT_TRUE(world.layerCollision(31, 4));
  BodyId ghost = body({0, 2, 0}, sphere(0.5f, {}, 31));
  BodyId solid = body({3, 2, 0}, sphere(0.5f, {}, 30));
  run(100);
  EXPECT_LT(world.pose(ghost).position.y, -5.f);
  EXPECT_NEAR(world.pose(solid).position.y, 0.5f, 0.05f);
  world.setLayerCollision(5, 31, true);
  world.teleport(ghost, {{0, 2, 0}, {}});
  // Clears the speed gathered while falling through, so the second drop starts from rest and the
  // new layer setting decides alone.
  world.setVelocity(ghost, {});
  run(100);
  EXPECT_NEAR(world.pose(ghost).position.y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, RaycastReportsNearestHitAndHonoursMasksAndTriggers) {
  ColliderId g = ground();
  // From above, the ray passes tops at 9, 6, 2.25 and 0. The default query leaves out this layer
  // and triggers, so its first hit is the slab at 2.25, 17.75 m down.
  ColliderId ignored = world.createCollider(box({1, 1, 1}, {0, 8, 0}, kIgnoreRaycastLayer));
  ColliderId zone = world.createCollider(box({1, 1, 1}, {0, 5, 0}, 0, true));
  ColliderId top = world.createCollider(box({1, 0.25f, 1}, {0, 2, 0}, 31));

  auto hit = world.raycast({0, 20, 0}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, top);
  EXPECT_NEAR(hit->distance, 17.75f, 1e-3f);
  EXPECT_NEAR(hit->point.y, 2.25f, 1e-3f);
  EXPECT_NEAR(hit->normal.y, 1.f, 1e-4f);

  auto layer0 = world.raycast({0, 20, 0}, Vector3::down(), kInfinity, 1u);
  ASSERT_TRUE(layer0);
  EXPECT_EQ(layer0->collider, g);
  EXPECT_FALSE(world.raycast({0, 20, 0}, Vector3::down(), 10.f));  // nothing within 10 m
  // A ray without direction hits nothing; it is not an error.
  EXPECT_FALSE(world.raycast({0, 20, 0}, Vector3::zero()));

  auto all = world.raycastAll({0, 20, 0}, Vector3::down(), kInfinity, kAllLayers, TriggerQuery::Collide);
  std::vector<ColliderId> ids;
  for (auto& h : all) ids.push_back(h.collider);
  EXPECT_THAT(ids, ElementsAre(ignored, zone, top, g));
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].distance, all[i].distance);
}

TEST_F(PhysicsTest, RaycastHitsARotatedBoxFaceWithItsNormal) {
  ColliderDesc d = box({1, 1, 1}, {0, 0, 10});
  d.pose.rotation = Quaternion::yaw(45);
  world.createCollider(d);
  auto hit = world.raycast({0, 0, 0}, Vector3::forward());
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10 - std::sqrt(2.f), 1e-3f);  // corner first
  // At z = 9.5 the ray misses the corner at z = 10 and meets a slanted face. Either of the two
  // faces that look towards -x is accepted.
  auto side = world.raycast({-10, 0, 10 - 0.5f}, Vector3::right());
  ASSERT_TRUE(side);
  Vector3 expected = Quaternion::yaw(45) * Vector3::left();
  Vector3 alt = Quaternion::yaw(45) * Vector3::back();
  EXPECT_TRUE(Vector3::distance(side->normal, expected) < 1e-3f || Vector3::distance(side->normal, alt) < 1e-3f);
}

TEST_F(PhysicsTest, RayStartingInsideAShapeSkipsIt) {
  world.createCollider(box({1, 1, 1}));
  ColliderId ball = world.createCollider(sphere(1, {5, 0, 0}));
  auto hit = world.raycast({}, Vector3::right());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, ball);
  EXPECT_NEAR(hit->distance, 4.f, 1e-3f);
  EXPECT_FALSE(world.raycast({5, 0, 0}, Vector3::right()));
}

TEST_F(PhysicsTest, OverlapSphereFindsCollidersByMaskAndTriggerChoice) {
  ColliderId near = world.createCollider(box({0.5f, 0.5f, 0.5f}, {1, 0, 0}));
  ColliderId layered = world.createCollider(sphere(0.5f, {0, 1.2f, 0}, 7));
  ColliderId zone = world.createCollider(sphere(0.5f, {-1, 0, 0}, 0, true));
  world.createCollider(box({0.5f, 0.5f, 0.5f}, {5, 0, 0}));  // too far
  BodyId b = body({0, 0, 1.2f}, sphere(0.5f), 1, false);
  ColliderId moving = world.colliders(b).front();
  EXPECT_THAT(world.overlapSphere({}, 1.f), ElementsAre(near, layered, moving));
  EXPECT_THAT(world.overlapSphere({}, 1.f, 1u << 7), ElementsAre(layered));
  EXPECT_THAT(world.overlapSphere({}, 1.f, kAllLayers, TriggerQuery::Collide), ElementsAre(near, layered, zone, moving));
}

// Boxes get a test of their own: a sphere meets a box where it reaches its faces, edges or corners,
// not wherever the two bounds meet, and a body made of boxes by the parts it reaches.
TEST_F(PhysicsTest, OverlapSphereMeetsBoxesWhereTheirShapesMeet) {
  const Vector3 at{10, 0, 0}, half{1, 0.5f, 2};
  const Quaternion turn = Quaternion::yaw(30);
  ColliderDesc d = box(half);
  d.pose = {at, turn};
  ColliderId slab = world.createCollider(d);
  const Vector3 corner = half.normalized();
  struct Case {
    Vector3 local;  // the sphere's centre in the box's frame
    float radius;
    bool meets;
  };
  const Case cases[] = {
      {{1.9f, 0, 0}, 1, true},                 // 10 cm into a face
      {{2.1f, 0, 0}, 1, false},                // 10 cm short of it
      {{0, 0, 0}, 0.1f, true},                 // inside
      {half + corner * 0.9f, 1, true},         // 10 cm into a corner
      {half + corner * 1.1f, 1, false},        // short of the corner, the bounds well inside each other
      {{1.5f, 1.3f, 0}, 1, true},              // into an edge
      {{1.75f, 1.25f, 0}, 1, false},           // past it
  };
  for (const Case& c : cases) {
    Vector3 centre = at + turn * c.local;
    EXPECT_EQ(world.overlapSphere(centre, c.radius) == std::vector<ColliderId>{slab}, c.meets)
        << c.local.x << " " << c.local.y << " " << c.local.z;
  }

  BodyDesc bd;
  bd.pose.position = {-10, 0, 0};
  bd.kinematic = true;
  BodyId car = world.createBody(bd);
  ColliderDesc part = box({0.5f, 0.5f, 0.5f});
  ColliderId front = world.createCollider(part, car);
  part.pose.position = {0, 0, 2};
  ColliderId back = world.createCollider(part, car);
  EXPECT_THAT(world.overlapSphere({-10, 0, 3.4f}, 1), ElementsAre(back));
  EXPECT_THAT(world.overlapSphere({-10, 0, 1}, 0.55f), ElementsAre(front, back));
  EXPECT_THAT(world.overlapSphere({-10, 0, 1}, 0.45f), IsEmpty());
}

// Whether two broadphase trees are node for node the same: the same leaves in the same places, the
// same bounds on every node.
bool sameTree(const btDbvtNode* a, const btDbvtNode* b) {
  if (a->isleaf() != b->isleaf()) return false;
  if (!(a->volume.Mins() == b->volume.Mins()) || !(a->volume.Maxs() == b->volume.Maxs())) return false;
  if (a->isleaf()) return a->data == b->data;
  return sameTree(a->childs[0], b->childs[0]) && sameTree(a->childs[1], b->childs[1]);
}

// The tree rebuild the step runs once a scene has settled gives the tree Bullet's own would: trees of
// one, two and many leaves, with leaves of the same size and at the same place (the ties of its
// pairing), and one larger than it pairs from the bottom up.
TEST(BroadphaseTreeTest, RebuildsAsBulletDoes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grid(0, 9);  // coarse, so sizes tie
  for (int leaves : {1, 2, 3, 17, 60, 128, 129, 300}) {
    btDbvt ours, bullets;
    std::vector<int> tags(static_cast<std::size_t>(leaves));
    for (int i = 0; i < leaves; ++i) {
      btVector3 lo(btScalar(grid(rng)), btScalar(grid(rng)), btScalar(grid(rng)));
      btVector3 size(btScalar(1 + grid(rng) % 3), 1, btScalar(1 + grid(rng) % 2));
      btDbvtVolume v = btDbvtVolume::FromMM(lo, lo + size);
      ours.insert(v, &tags[std::size_t(i)]);
      bullets.insert(v, &tags[std::size_t(i)]);
    }
    ASSERT_TRUE(sameTree(ours.m_root, bullets.m_root));
    for (int round = 0; round < 2; ++round) {  // a tree already rebuilt, too
      rebuildTree(ours);
      bullets.optimizeTopDown();
      EXPECT_TRUE(sameTree(ours.m_root, bullets.m_root)) << leaves << " leaves, round " << round;
      EXPECT_EQ(ours.m_root->parent, nullptr);
    }
  }
}

// The broadphase search the queries and wheel rays use finds the leaves Bullet's own box search
// finds, in its order: both of the broadphase's trees, boxes meeting few, many and no leaves, and a
// tree deeper than the search's first stack.
TEST(BroadphaseTreeTest, BoxSearchFindsWhatBulletsFindsInItsOrder) {
  struct Collect : btDbvt::ICollide {
    std::vector<const btBroadphaseProxy*> found;
    void Process(const btDbvtNode* leaf) override { found.push_back(static_cast<const btBroadphaseProxy*>(leaf->data)); }
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> at(-50, 50), size(0.1f, 8);
  for (int leaves : {0, 1, 5, 40, 400}) {
    btDbvtBroadphase broadphase;
    std::vector<btBroadphaseProxy> proxies(static_cast<std::size_t>(2 * leaves + 200));
    std::size_t next = 0;
    for (btDbvt& set : broadphase.m_sets)
      for (int i = 0; i < leaves; ++i) {
        btVector3 lo(at(rng), at(rng) * 0.1f, at(rng));
        set.insert(btDbvtVolume::FromMM(lo, lo + btVector3(size(rng), size(rng), size(rng))), &proxies[next++]);
      }
    if (leaves == 400)  // nested boxes, each inside the last, make a tree one level deeper per leaf
      for (int i = 0; i < 200; ++i) {
        btScalar r = btScalar(200 - i);
        broadphase.m_sets[0].insert(btDbvtVolume::FromMM(btVector3(-r, -r, -r), btVector3(r, r, r)), &proxies[next++]);
      }
    if (leaves == 400) {
      std::function<int(const btDbvtNode*)> depth = [&](const btDbvtNode* n) {
        return n->isleaf() ? 1 : 1 + std::max(depth(n->childs[0]), depth(n->childs[1]));
      };
      ASSERT_GT(depth(broadphase.m_sets[0].m_root), 100);
    }
    btAlignedObjectArray<const btDbvtNode*> stack, bulletsStack;
    for (int q = 0; q < 50; ++q) {
      btVector3 lo(at(rng), -2, at(rng));
      btVector3 hi = lo + btVector3(btScalar(q % 7) * size(rng), 4, btScalar(q % 5) * size(rng));
      btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
      std::vector<const btBroadphaseProxy*> ours;
      proxiesMeeting(broadphase, box, stack, ours);
      Collect bullets;
      for (const btDbvt& set : broadphase.m_sets) set.collideTVNoStackAlloc(set.m_root, box, bulletsStack, bullets);
      ASSERT_EQ(ours, bullets.found) << leaves << " leaves, box " << q;
    }
    std::vector<const btBroadphaseProxy*> all;
    proxiesMeeting(broadphase, btDbvtVolume::FromMM(btVector3(-1e4f, -1e4f, -1e4f), btVector3(1e4f, 1e4f, 1e4f)),
                   stack, all);
    EXPECT_EQ(all.size(), next);
  }
}

// --- meshes ----------------------------------------------------------------------------------

MeshColliderDesc grid(int n, float cell) {
  // Makes n by n square cells in the plane y = 0, centred on the origin. The (n + 1) * (n + 1)
  // vertices are stored row by row along x, and the indices rely on that order.
  MeshColliderDesc m;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      m.vertices.push_back({(float(x) - n / 2.f) * cell, 0, (float(z) - n / 2.f) * cell});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // The cell's first corner. i + n + 1 is the same x one row further, so with n = 1 the two
      // triangles are 0, 2, 1 and 1, 2, 3, sharing a diagonal and wound the same way.
      uint32_t i = uint32_t(z * (n + 1) + x);
      m.indices.insert(m.indices.end(), {i, i + uint32_t(n) + 1, i + 1, i + 1, i + uint32_t(n) + 1, i + uint32_t(n) + 2});
    }
  return m;
}

TEST_F(PhysicsTest, TriangleMeshGroundHoldsBodiesAndAnswersRays) {
  ColliderId mesh = world.createMeshCollider(grid(20, 2));
  BodyId b = body({0.3f, 2, 0.7f}, box({0.5f, 0.5f, 0.5f}));
  run(150);
  EXPECT_NEAR(world.pose(b).position.y, 0.5f, 0.05f);
  auto hit = world.raycast({5.5f, 10, -3.3f}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, mesh);
  EXPECT_NEAR(hit->distance, 10.f, 1e-3f);
  EXPECT_NEAR(std::fabs(hit->normal.y), 1.f, 1e-4f);
}

// --- errors ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, BadInputIsRefusedWithAMessageNamingIt) {
  // Gives the text of the refusal, or "no error" when the call goes through, so a missing check
  // fails with a readable message. Exceptions of other types are not caught here and fail the
  // test.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_THAT(message([&] { world.createCollider(box({1, 1, 1}, {}, 32)); }), HasSubstr("layer 32"));
  EXPECT_THAT(message([&] { world.createCollider(sphere(-1)); }), HasSubstr("sphere radius"));
  EXPECT_THAT(message([&] { world.createCollider(box({1, 0, 1})); }), HasSubstr("half extent y"));
  EXPECT_THAT(message([&] { world.createCollider(sphere(1), BodyId{999}); }), HasSubstr("unknown body id 999"));
  EXPECT_THAT(message([&] { world.setVelocity(BodyId{998}, {}); }), HasSubstr("unknown body id 998"));
  EXPECT_THAT(message([&] { world.setLayerCollision(0, -1, false); }), HasSubstr("layer -1"));
  BodyDesc heavy;
  heavy.mass = 0;
  EXPECT_THAT(message([&] { world.createBody(heavy); }), HasSubstr("mass"));
  MeshColliderDesc m = grid(1, 1);
  // A grid of one cell has the vertices 0 to 3, so 40 points past the end.
  m.indices.back() = 40;
  EXPECT_THAT(message([&] { world.createMeshCollider(m); }), HasSubstr("mesh index 40"));
  EXPECT_THAT(message([&] { world.step(0); }), HasSubstr("step length"));
}

// --- vehicles --------------------------------------------------------------------------------

// Four wheels at the corners of a 1.6 m by 2.6 m chassis, steered at the front, driven at the back.
VehicleDesc fourWheels(float friction = WheelDesc{}.friction) {
  VehicleDesc v;
  for (float x : {-0.8f, 0.8f})
    for (float z : {1.3f, -1.3f}) {
      WheelDesc w;
      w.connectionPoint = {x, -0.2f, z};
      w.steerable = z > 0;
      w.powered = z < 0;
      w.friction = friction;
      v.wheels.push_back(w);
    }
  return v;
}

class VehicleTest : public PhysicsTest {
 protected:
  BodyId car;
  VehicleId vehicle;

  void makeCar(Vector3 pos) {
    BodyDesc d;
    d.pose.position = pos;
    d.mass = 1200;
    d.drag = 0;
    d.angularDrag = 0.05f;
    car = world.createBody(d);
    world.createCollider(box({0.9f, 0.4f, 2.f}), car);
    vehicle = world.createVehicle(car, fourWheels(3));
  }

  int grounded() {
    int n = 0;
    for (int i = 0; i < world.wheelCount(vehicle); ++i) n += world.wheel(vehicle, i).grounded;
    return n;
  }
};

TEST_F(VehicleTest, DroppedCarLandsOnItsWheels) {
  ground();
  makeCar({0, 2.8f, 0});
  run(5);
  EXPECT_EQ(grounded(), 0);
  EXPECT_FALSE(world.anyWheelGrounded(vehicle));
  run(150);
  EXPECT_EQ(grounded(), 4);
  Pose p = world.pose(car);
  EXPECT_GT(p.position.y, 0.5f);  // held up by the suspension, the chassis box clear of the ground
  EXPECT_LT(p.position.y, 1.f);
  run(20);  // settled: the velocity read between steps carries the next suspension impulse, so check height
  EXPECT_NEAR(world.pose(car).position.y, p.position.y, 1e-3f);
  WheelState w = world.wheel(vehicle, 0);
  EXPECT_NEAR(w.contactPoint.y, 0.f, 1e-3f);
  EXPECT_NEAR(w.contactNormal.y, 1.f, 1e-3f);
  EXPECT_NEAR(world.wheelPose(vehicle, 0).position.y, 0.35f, 0.02f);
}

TEST_F(VehicleTest, ThrottleDrivesForwardAndBrakesStopIt) {
  ground();
  makeCar({0, 1, 0});
  run(50);
  for (int i = 0; i < 150; ++i) {
    // The three numbers act as drive, brake and steering angle: 2000 in the first place speeds the
    // car up, 1500 in the second slows it down, and 20 in the third turns the front wheels by 20
    // degrees.
    world.setVehicleInput(vehicle, 2000, 0, 0);
    world.step(kDt);
  }
  float speed = world.forwardSpeedKmh(vehicle);
  EXPECT_GT(speed, 20.f);
  EXPECT_GT(world.pose(car).position.z, 5.f);
  EXPECT_NEAR(world.pose(car).position.x, 0.f, 0.2f);
  WheelState rear = world.wheel(vehicle, 1);
  EXPECT_GT(rear.rpm, 100.f);
  // rotation keeps adding up past a full turn instead of wrapping at 360.
  EXPECT_GT(rear.rotation, 360.f);
  // Half a second of braking must take off more than 10 km/h; four seconds more must bring a full
  // stop, with the brake held and no rolling back.
  for (int i = 0; i < 25; ++i) {
    world.setVehicleInput(vehicle, 0, 1500, 0);
    world.step(kDt);
  }
  EXPECT_LT(world.forwardSpeedKmh(vehicle), speed - 10);
  for (int i = 0; i < 200; ++i) {
    world.setVehicleInput(vehicle, 0, 1500, 0);
    world.step(kDt);
  }
  EXPECT_NEAR(world.forwardSpeedKmh(vehicle), 0.f, 0.5f);
}

TEST_F(VehicleTest, SteeringTurnsTowardsPositiveX) {
  ground();
  makeCar({0, 1, 0});
  run(50);
  world.setVelocity(car, {0, 0, 10});
  for (int i = 0; i < 100; ++i) {
    world.setVehicleInput(vehicle, 500, 0, 20);
    world.step(kDt);
  }
  EXPECT_GT(world.pose(car).position.x, 2.f);
  EXPECT_NEAR(world.wheel(vehicle, 0).steering, 20.f, 1e-4f);
  EXPECT_EQ(world.wheel(vehicle, 1).steering, 0.f);  // rear wheels do not steer
}

TEST_F(VehicleTest, SlidingSidewaysShowsSlipAndLostGrip) {
  ground();
  makeCar({0, 1, 0});
  run(50);
  world.setVelocity(car, {8, 0, 0});
  // One step only: the wheels have had no time to stop the slide of 8 m/s, so the slip is still
  // large and skid shows less than full grip.
  world.step(kDt);
  WheelState w = world.wheel(vehicle, 0);
  EXPECT_TRUE(w.grounded);
  EXPECT_GT(w.sidewaysSpeed, 5.f);
  EXPECT_LT(w.skid, 1.f);
}

// Rolling straight ahead with the front wheels turned right, the front wheels slide to their left
// (negative slip, measured along the steered axle) and the rear wheels not at all.
TEST_F(VehicleTest, SlipIsMeasuredAlongTheSteeredAxle) {
  ground();
  makeCar({0, 1, 0});
  run(50);
  world.setVehicleInput(vehicle, 0, 0, 30);
  // Speed and steering are set before the same single step. The front wheels point 30 degrees to
  // the right, so along their axle the 10 m/s count as -10 * sin 30 = -5.
  world.setVelocity(car, {0, 0, 10});
  world.step(kDt);
  WheelState front = world.wheel(vehicle, 0), rear = world.wheel(vehicle, 1);
  ASSERT_TRUE(front.grounded && rear.grounded);
  EXPECT_LT(front.sidewaysSpeed, -2.f);
  EXPECT_GT(front.sidewaysSpeed, -5.5f);  // at most the whole 10 m/s times sin 30 degrees
  EXPECT_NEAR(rear.sidewaysSpeed, 0.f, 0.5f);
}

TEST_F(VehicleTest, WheelsIgnoreTriggersOnTheRoad) {
  ground();
  world.createCollider(box({5, 0.05f, 5}, {0, 0.3f, 0}, 0, true));  // thin trigger at wheel height
  makeCar({0, 1, 0});
  auto events = run(60);
  EXPECT_EQ(grounded(), 4);
  for (int i = 0; i < world.wheelCount(vehicle); ++i) EXPECT_NEAR(world.wheel(vehicle, i).contactPoint.y, 0.f, 1e-3f);
  EXPECT_EQ(ofType(events, ContactEventType::TriggerEnter).size(), 1u);  // the chassis box still counts
}

TEST_F(VehicleTest, DestroyingTheBodyTakesTheVehicleAlong) {
  ground();
  makeCar({0, 1, 0});
  run(5);
  world.destroyBody(car);
  EXPECT_FALSE(world.contains(vehicle));
  run(5);
}

// Wheel rays meet boxes through an exact test of their own and triangles through Bullet's. Either way
// a wheel must see the same ground: a box's top face and a two-triangle mesh over it give the same
// contacts, whatever the chassis does above them.
enum class BoxGround { Static, OnAKinematicBody };
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. tilt turns the ground and the car's poses alike.
struct GroundCase {
  const char* name;
  BoxGround kind;
  Quaternion tilt;
};

class WheelContactTest : public ::testing::TestWithParam<GroundCase> {
 protected:
  static constexpr float kHalf = 300;  // the gameplay scene's ground: 600 m across, 1 m thick

  // The box's top face as two triangles, in the same place.
  static void meshGround(PhysicsWorld& w, Quaternion tilt) {
    MeshColliderDesc m;
    m.vertices = {{-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, {-kHalf, 0, kHalf}, {kHalf, 0, kHalf}};
    m.indices = {0, 2, 1, 1, 2, 3};
    m.pose.rotation = tilt;
    w.createMeshCollider(m);
  }

  static void boxGround(PhysicsWorld& w, const GroundCase& g) {
    ColliderDesc d = box({kHalf, 0.5f, kHalf});
    // Shifts the box down within its own frame, so the top face goes through the origin and stays
    // there when tilted. A box lowered by its pose instead would turn about its middle, and its
    // top would leave the mesh.
    d.center = {0, -0.5f, 0};
    if (g.kind == BoxGround::Static) {
      d.pose.rotation = g.tilt;
      w.createCollider(d);
      return;
    }
    BodyDesc platform;
    platform.kinematic = true;
    platform.pose.rotation = g.tilt;
    w.createCollider(d, w.createBody(platform));
  }

  static VehicleId car(PhysicsWorld& w, BodyId& body) {
    BodyDesc d;
    d.mass = 1200;
    body = w.createBody(d);
    w.createCollider(box({0.9f, 0.4f, 2.f}), body);
    VehicleDesc v;
    for (float x : {-0.8f, 0.8f})
      for (float z : {1.3f, -1.3f}) {
        WheelDesc wd;
        wd.connectionPoint = {x, -0.2f, z};
        v.wheels.push_back(wd);
      }
    return w.createVehicle(body, v);
  }
};

TEST_P(WheelContactTest, BoxGroundGivesTheContactsOfTheSameSurfaceAsTriangles) {
  const GroundCase& g = GetParam();
  PhysicsWorld withBox, withMesh;
  boxGround(withBox, g);
  meshGround(withMesh, g.tilt);
  BodyId boxCar, meshCar;
  VehicleId onBox = car(withBox, boxCar), onMesh = car(withMesh, meshCar);
  // Chassis poses over the ground: resting, compressed, lifted off, pitched, rolled, turned, far out.
  struct Place {
    Vector3 position;
    Vector3 euler;
  };
  const Place places[] = {{{0, 0.75f, 0}, {}},         {{3, 0.55f, -7}, {0, 40, 0}},  {{-20, 1.4f, 12}, {}},
                          {{5, 0.8f, 5}, {6, 0, 0}},   {{-8, 0.8f, -3}, {0, 0, -8}}, {{250, 0.7f, -260}, {3, 120, 4}},
                          {{1, 2.5f, 1}, {}}};
  int grounded = 0;
  for (const Place& p : places) {
    SCOPED_TRACE(testing::Message() << g.name << " at " << p.position.x << ", " << p.position.z);
    // Position and rotation are turned with the ground, so the heights in places are measured from
    // its surface in each case.
    Pose pose{g.tilt * p.position, g.tilt * Quaternion::euler(p.euler)};
    for (auto [w, b] : {std::pair{&withBox, boxCar}, std::pair{&withMesh, meshCar}}) {
      w->teleport(b, pose);
      w->setVelocity(b, {});
      w->setAngularVelocity(b, {});
      w->step(kDt);
    }
    for (int i = 0; i < 4; ++i) {
      WheelState a = withBox.wheel(onBox, i), m = withMesh.wheel(onMesh, i);
      ASSERT_EQ(a.grounded, m.grounded) << "wheel " << i;
      grounded += a.grounded;
      EXPECT_NEAR(a.suspensionLength, m.suspensionLength, 1e-4f) << "wheel " << i;
      if (!a.grounded) continue;
      EXPECT_NEAR(Vector3::distance(a.contactPoint, m.contactPoint), 0, 1e-4f) << "wheel " << i;
      EXPECT_NEAR(Vector3::distance(a.contactNormal, m.contactNormal), 0, 1e-5f) << "wheel " << i;
    }
  }
  // Of 28 wheel readings at least 16 must be on the ground, or the two worlds might agree on
  // little but empty air.
  EXPECT_GE(grounded, 16);  // most places put wheels on the ground
}

INSTANTIATE_TEST_SUITE_P(Grounds, WheelContactTest,
                         ::testing::Values(GroundCase{"flat", BoxGround::Static, {}},
                                           GroundCase{"ramp", BoxGround::Static, Quaternion::euler(-15, 30, 0)},
                                           GroundCase{"platform", BoxGround::OnAKinematicBody, Quaternion::euler(4, 0, -6)}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- parked vehicles -------------------------------------------------------------------------

// A car parked (its chassis made kinematic) on the ground, a plank and a crate away from it, and what
// happens round it while it stands. With settled updates passed over, every step's wheels, wheel poses
// and bodies are bit for bit those of a world that makes every update.
struct ParkedScene {
  ColliderId ground;
  BodyId car, plank, crate;
  VehicleId vehicle;

  explicit ParkedScene(PhysicsWorld& w) {
    ground = w.createCollider(box({200, 0.5f, 200}, {0, -0.5f, 0}));
    BodyDesc d;
    d.pose.position = {0, 1, 0};
    d.mass = 1200;
    car = w.createBody(d);
    w.createCollider(box({0.9f, 0.4f, 2.f}), car);
    vehicle = w.createVehicle(car, fourWheels());
    BodyDesc k;
    k.kinematic = true;
    k.pose.position = {-30, 0.05f, 1.3f};
    plank = w.createBody(k);
    w.createCollider(box({0.5f, 0.05f, 0.5f}), plank);
    BodyDesc c;
    c.pose.position = {30, 0.1f, 30};
    c.mass = 20;
    crate = w.createBody(c);
    w.createCollider(box({0.1f, 0.1f, 0.1f}), crate);
  }

  // Every figure a step leaves on the wheels and (but with `wheelsOnly`) the bodies, as bits.
  std::vector<uint32_t> figures(const PhysicsWorld& w, bool wheelsOnly = false) const {
    std::vector<uint32_t> out;
    auto add = [&](float x) { out.push_back(std::bit_cast<uint32_t>(x)); };
    auto addVector = [&](Vector3 v) {
      add(v.x);
      add(v.y);
      add(v.z);
    };
    auto addPose = [&](const Pose& p) {
      addVector(p.position);
      for (float q : {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w}) add(q);
    };
    for (int i = 0; i < w.wheelCount(vehicle); ++i) {
      WheelState s = w.wheel(vehicle, i);
      out.push_back(s.grounded);
      addVector(s.contactPoint);
      addVector(s.contactNormal);
      for (float x : {s.suspensionLength, s.rotation, s.rpm, s.skid, s.sidewaysSpeed, s.steering}) add(x);
      addPose(w.wheelPose(vehicle, i));
    }
    if (wheelsOnly) return out;
    for (BodyId b : {car, plank, crate}) {
      addPose(w.pose(b));
      addVector(w.velocity(b));
      addVector(w.angularVelocity(b));
    }
    return out;
  }
};

struct ParkedCase {
  const char* name;
  // Acts on the world before the step'th step after parking.
  std::function<void(PhysicsWorld&, const ParkedScene&, int step)> act;
  bool wheelsFeelIt;  // the wheels' figures change after the car has settled
};

class ParkedVehicleTest : public ::testing::TestWithParam<ParkedCase> {};

TEST_P(ParkedVehicleTest, SettledUpdatesPassedOverChangeNothing) {
  const ParkedCase& c = GetParam();
  PhysicsWorld cheap, full;
  full.setSkipSettledVehicles(false);
  ParkedScene a(cheap), b(full);
  for (auto [w, s] : {std::pair{&cheap, &a}, std::pair{&full, &b}}) {
    for (int i = 0; i < 60; ++i) w->step(kDt);  // down on its wheels
    w->setKinematic(s->car, true);
  }
  std::vector<uint32_t> settledFigures;
  bool changedAfterSettling = false;
  for (int step = 0; step < 300; ++step) {
    c.act(cheap, a, step);
    c.act(full, b, step);
    cheap.step(kDt);
    full.step(kDt);
    ASSERT_EQ(a.figures(cheap), b.figures(full)) << "step " << step;
    std::vector<uint32_t> wheels = b.figures(full, true);
    if (step == 20) settledFigures = wheels;
    if (step > 20 && wheels != settledFigures) changedAfterSettling = true;
  }
  EXPECT_GT(cheap.settledUpdatesSkipped(a.vehicle), 20u);
  EXPECT_EQ(full.settledUpdatesSkipped(b.vehicle), 0u);
  EXPECT_EQ(changedAfterSettling, c.wheelsFeelIt);
}

INSTANTIATE_TEST_SUITE_P(
    Round, ParkedVehicleTest,
    ::testing::Values(
        ParkedCase{"LeftAlone", [](PhysicsWorld&, const ParkedScene&, int) {}, false},
        // Under the front wheels from one side to the other, then away.
        ParkedCase{"PlankSlidesUnderTheWheels",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step >= 40 && step < 190) w.setPose(s.plank, {{-30 + float(step - 40) * 0.4f, 0.05f, 1.3f}, {}});
                   },
                   true},
        // Dropped under a rear wheel: it comes to rest there, and the car settles anew on it.
        ParkedCase{"CrateComesToRestUnderAWheel",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step == 40) w.teleport(s.crate, {{0.8f, 0.22f, -1.3f}, {}});
                   },
                   true},
        ParkedCase{"GroundLeavesTheCarsLayersAndComesBack",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step == 0) w.setLayerCollision(0, 5, false);
                     if (step == 60) w.setColliderLayer(s.ground, 5);
                     if (step == 120) w.setColliderLayer(s.ground, 0);
                   },
                   true},
        ParkedCase{"GroundSwitchedOffAndOn",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step == 60) w.setColliderEnabled(s.ground, false);
                     if (step == 120) w.setColliderEnabled(s.ground, true);
                   },
                   true},
        ParkedCase{"CarPutElsewhereTwice",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step == 60) w.setPose(s.car, {{5, 0.8f, 5}, Quaternion::euler(0, 30, 0)});
                     if (step == 120) w.setPose(s.car, {{-3, 0.7f, 2}, Quaternion::euler(2, -50, 1)});
                   },
                   true},
        // Inputs on a car that cannot move: the steered wheels turn.
        ParkedCase{"ThrottleAndSteeringWhileParked",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step == 60) w.setVehicleInput(s.vehicle, 1e5f, 0, 20);
                     if (step == 120) w.setVehicleInput(s.vehicle, 0, 0, 0);
                   },
                   true},
        // Driven off: a dynamic chassis again, every update made.
        ParkedCase{"DrivenOff",
                   [](PhysicsWorld& w, const ParkedScene& s, int step) {
                     if (step == 200) w.setKinematic(s.car, false);
                     if (step >= 200) w.setVehicleInput(s.vehicle, 1500, 0, 0);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- determinism -----------------------------------------------------------------------------

std::vector<Pose> simulate() {
  // Builds the whole scene anew on each call and uses no clock or random source, so two calls
  // differ only if the physics does.
  PhysicsWorld w;
  w.createMeshCollider(grid(30, 2));
  std::vector<BodyId> bodies;
  for (int i = 0; i < 12; ++i) {
    BodyDesc d;
    // The bodies are stacked 1.1 m apart with small side offsets and different turns, so they fall
    // onto each other and tumble; many contacts are where an unstable order would show.
    d.pose = {{float(i % 3) * 0.3f, 1 + float(i) * 1.1f, float(i % 2) * 0.2f}, Quaternion::euler(float(i) * 7, float(i) * 13, 0)};
    d.mass = 1 + float(i);
    BodyId b = w.createBody(d);
    w.createCollider(i % 2 ? box({0.5f, 0.4f, 0.6f}) : sphere(0.45f), b);
    bodies.push_back(b);
  }
  BodyDesc cd;
  cd.pose.position = {10, 1.5f, 0};
  cd.mass = 1000;
  BodyId car = w.createBody(cd);
  w.createCollider(box({0.9f, 0.4f, 2.f}), car);
  VehicleDesc vd;
  for (float x : {-0.8f, 0.8f})
    for (float z : {1.3f, -1.3f}) {
      WheelDesc wd;
      wd.connectionPoint = {x, -0.2f, z};
      wd.powered = true;
      wd.steerable = z > 0;
      vd.wheels.push_back(wd);
    }
  VehicleId v = w.createVehicle(car, vd);
  for (int i = 0; i < 300; ++i) {
    w.setVehicleInput(v, 1500, 0, float(i % 40) - 20);
    w.step(kDt);
  }
  // Added last, because the test reads the car as the last pose.
  bodies.push_back(car);
  std::vector<Pose> poses;
  for (BodyId b : bodies) poses.push_back(w.pose(b));
  return poses;
}

TEST(PhysicsDeterminism, SameInputsGiveBitIdenticalPoses) {
  auto a = simulate();
  auto b = simulate();
  ASSERT_EQ(a.size(), b.size());
  // Compares bytes, so a difference in the last bit fails where a tolerance would hide it. The
  // size check before it must stop the test, since memcmp reads a.size() poses from both.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Pose)), 0);
  EXPECT_GT(a.back().position.z, 5.f);  // the car moved: the run was not trivially still
}

// Simulations on threads share no physics state, down to the fixed body Bullet's raycast vehicle
// stands its grounded wheels on: each thread has its own, which stays fixed.
struct VehicleAction : btActionInterface {
  using btActionInterface::getFixedBody;
};

TEST(PhysicsThreadsTest, EachThreadHasItsOwnFixedBodyForGroundedWheels) {
  // getFixedBody is protected in Bullet; the using line above opens it up to the test.
  btRigidBody* here = &VehicleAction::getFixedBody();
  btRigidBody* there = nullptr;
  // join makes the pointer ready to read. Only its address is compared: the other thread's body
  // may be gone with its thread.
  std::thread([&] { there = &VehicleAction::getFixedBody(); }).join();
  EXPECT_NE(here, there);
  EXPECT_EQ(here, &VehicleAction::getFixedBody());
  EXPECT_EQ(here->getInvMass(), 0.f);
  EXPECT_EQ(here->getInvInertiaDiagLocal(), btVector3(0, 0, 0));
}

}  // namespace
}  // namespace cd
