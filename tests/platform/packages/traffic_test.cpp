/*
 * Runs ambient traffic around square loops and checks how a spawner keeps its cars near a camera.
 * The spawner holds a list of routes and a pool of cars under one container, and cars leave and
 * rejoin the active set as the camera moves. A car normally rides its lane as a kinematic body,
 * brakes for obstacles, and turns into a free body when struck hard. One test steps two separate
 * worlds with equal seeds to show that the result repeats.
 */
#include "platform/packages/traffic.h"

#include <gtest/gtest.h>

#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {
namespace {

// A square loop of side `side` centred on `c`, driven counter-clockwise seen from above.
std::vector<Vector3> square(Vector3 c, float side) {
  // Corner 0 is (-h, -h) and segment 0 runs towards +x, so a side of 200 at the origin starts at
  // (-100, -100).
  float h = side / 2;
  return {c + Vector3{-h, 0, -h}, c + Vector3{h, 0, -h}, c + Vector3{h, 0, h}, c + Vector3{-h, 0, h}};
}

class TrafficTest : public ::testing::Test {
 protected:
  TrafficTest() {
    SceneObject& g = world.createObject("ground");
    g.setLayer(layers::Ground);
    // Half the box's height of 1 is below its centre, which puts the top of the ground at y 0.
    g.transform().setPosition({0, -0.5f, 0});
    g.attach<BoxCollider>().size = {2000, 1, 2000};
    cameraObject = &world.createObject("camera");
    cameraObject->attach<Camera>();
  }
  TrafficSpawner& spawner(int max, float radius) {
    return *world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& o = w.createObject("TrafficSpawner");
      auto& s = o.attach<TrafficSpawner>();
      s.maxActiveVehicles = max;
      s.spawnRadius = radius;
      s.minSpawnDistance = 10;
      s.camera = cameraObject->component<Camera>();
      // Routes 0 and 1 circle the origin. Route 2 begins at x 500, so a camera at the origin with
      // a radius of 150 cannot reach it.
      s.routes = {square({0, 0, 0}, 200), square({0, 0, 0}, 120), square({600, 0, 0}, 200)};
      s.onContainerCreated = [this](SceneObject& c) { containerSeen = &c; };
      return o;
    }).component<TrafficSpawner>();
  }
  // The cast drops any part of a frame, so an uneven time runs slightly short.
  void seconds(float s) { world.frames(uint64_t(s * float(world.fps()))); }
  World world{WorldConfig{60, 7, nullptr}};
  SceneObject* cameraObject = nullptr;
  SceneObject* containerSeen = nullptr;
};

TEST_F(TrafficTest, KeepsItsCountWithinTheRadiusOfItsCameraUnderTheContainer) {
  TrafficSpawner& s = spawner(6, 150);
  seconds(3);
  ASSERT_NE(s.container(), nullptr);
  EXPECT_EQ(containerSeen, s.container());
  EXPECT_EQ(s.activeCount(), 6);
  for (TrafficCar* car : s.cars()) {
    // The list also holds pooled cars that are switched off, and their positions mean nothing
    // here.
    if (!car->sceneObject().active()) continue;
    EXPECT_EQ(car->sceneObject().layer(), layers::byName("Torq_Vehicle"));
    EXPECT_EQ(car->sceneObject().parent(), s.container());
    // The limit is the radius of 150 with 10 to spare, since cars keep moving after they are
    // placed.
    EXPECT_LE(Vector3::distance(car->transform().position(), cameraObject->transform().position()), 160.f);
    EXPECT_TRUE(car->body()->isKinematic);
    EXPECT_NE(car->route(), 2);  // the far loop is out of reach
  }
  // The game re-points the camera at the far loop: cars there, none left behind.
  cameraObject->transform().setPosition({600, 0, 0});
  seconds(4);
  EXPECT_EQ(s.activeCount(), 6);
  for (TrafficCar* car : s.cars())
    if (car->sceneObject().active()) {
      EXPECT_EQ(car->route(), 2);
    }
  // Twice the maximum of 6 leaves room for one full set at each loop, and no more.
  EXPECT_LE(s.cars().size(), 12u);  // pooled, not made anew
}

TEST_F(TrafficTest, CarsFollowTheirLoopAtCruiseSpeedAndStopForWhatIsAhead) {
  TrafficSpawner& s = spawner(1, 400);
  world.frame();
  ASSERT_EQ(s.activeCount(), 1);
  TrafficCar& car = *s.cars()[0];
  car.place(s, 0, 0, 0);  // the corner (-100, -100), heading +x
  seconds(2);
  Vector3 p = car.transform().position();
  EXPECT_NEAR(p.x, -100 + 2 * car.cruiseSpeed, 2.f);
  EXPECT_NEAR(p.z, -100.f, 0.01f);
  // The car's origin is at its centre, half its height above ground level 0.
  EXPECT_NEAR(p.y, s.carSize.y / 2, 0.01f);
  // A full side takes 200 divided by the speed. With the 2 s already driven, the car is 2 s past
  // the corner and on segment 1.
  seconds(200.f / car.cruiseSpeed);  // round the corner onto the next side
  EXPECT_EQ(car.segment(), 1);
  EXPECT_NEAR(car.transform().position().x, 100.f, 0.01f);
  EXPECT_NEAR(car.transform().forward().z, 1.f, 0.05f);

  // A player car parked across its lane.
  CarBlueprint bp;
  // The car now heads towards +z, so the obstacle is placed 25 ahead on that axis.
  bp.position = car.transform().position() + Vector3{0, 0.5f, 25};
  bp.rotation = Quaternion::yaw(90);
  SceneObject& blocker = buildCar(world, bp);
  seconds(4);
  EXPECT_TRUE(car.blocked());
  EXPECT_FLOAT_EQ(car.currentSpeed(), 0.f);
  EXPECT_GT(Vector3::distance(car.transform().position(), blocker.transform().position()), 3.f);
  world.destroy(blocker);
  seconds(4);
  EXPECT_FALSE(car.blocked());
  EXPECT_GT(car.currentSpeed(), car.cruiseSpeed - 0.1f);
}

TEST_F(TrafficTest, AHardHitKnocksACarOutOfItsLaneAndItIsTakenBackLater) {
  TrafficSpawner& s = spawner(1, 400);
  world.frame();
  TrafficCar& car = *s.cars()[0];
  car.place(s, 0, 0, 100);
  world.frame();
  CarBlueprint bp;
  // At 100 along the first side the lane runs towards +x, so 10 less on x is behind the car, and a
  // yaw of 90 faces the striker at it.
  bp.position = car.transform().position() + Vector3{-10, 0.5f, 0};  // behind it in its lane
  bp.rotation = Quaternion::yaw(90);
  SceneObject& player = buildCar(world, bp);
  world.frames(2);
  player.component<Body>()->setVelocity({25, 0, 0});
  seconds(1);
  EXPECT_TRUE(car.knockedOut());
  EXPECT_FALSE(car.body()->isKinematic);
  // Once this time has passed the car stops being a free body and is kinematic again.
  seconds(car.knockedOutTime);
  EXPECT_FALSE(car.knockedOut());
  EXPECT_TRUE(car.body()->isKinematic);
  seconds(1);
  EXPECT_EQ(s.activeCount(), 1);  // a fresh one in its place
}

TEST_F(TrafficTest, HiddenContainerHoldsTheTrafficStill) {
  TrafficSpawner& s = spawner(3, 150);
  seconds(1);
  ASSERT_EQ(s.activeCount(), 3);
  std::vector<Vector3> at;
  for (TrafficCar* c : s.cars()) at.push_back(c->transform().position());
  s.container()->setActive(false);
  seconds(2);
  // Exact equality is intended: no car may creep while the container is hidden.
  for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(s.cars()[i]->transform().position(), at[i]);
  // The hidden cars must be gone from physics queries too, not just stand still.
  EXPECT_TRUE(Physics::of(world).overlapSphere(at[0], 3.f, layers::mask(layers::TorqVehicle)).empty());
  s.container()->setActive(true);
  seconds(1);
  EXPECT_NE(s.cars()[0]->transform().position(), at[0]);
}

TEST_F(TrafficTest, SameSeedSameTraffic) {
  // Each call builds its own world, so nothing but the seed can differ between runs. The positions
  // are compared exactly.
  auto run = [](uint64_t seed) {
    World w{WorldConfig{60, seed, nullptr}};
    SceneObject& g = w.createObject("ground");
    g.attach<BoxCollider>().size = {2000, 1, 2000};
    auto& s = w.createObject("spawner").attach<TrafficSpawner>();
    s.routes = {square({0, 0, 0}, 200), square({0, 0, 0}, 120)};
    s.maxActiveVehicles = 5;
    s.minSpawnDistance = 0;
    w.frames(120);
    std::vector<Vector3> out;
    for (TrafficCar* c : s.cars()) out.push_back(c->transform().position());
    return out;
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

}  // namespace
}  // namespace cd
