// Cost of one physics step in the shapes the game uses: raycast cars over triangle-mesh ground, and a
// street of kinematic boxes moved every step.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/physics.h"

namespace cd {
namespace {

// Fifty steps make one second of simulated time.
constexpr float kDt = 0.02f;

// A gently rolling grid of 2 * n * n triangles, 2 m cells.
ColliderId meshGround(PhysicsWorld& world, int n) {
  MeshColliderDesc m;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      // Centres the grid on the origin: with n = 100, x and z run from -100 to 100 m.
      float px = (float(x) - float(n) / 2) * 2, pz = (float(z) - float(n) / 2) * 2;
      m.vertices.push_back({px, 0.3f * std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz});
    }
  auto row = uint32_t(n + 1);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      uint32_t i = uint32_t(z) * row + uint32_t(x);
      // Both triangles of a cell are wound so that their normals point up. With n = 100 a row has
      // 101 vertices, so the first cell gives 0, 101, 1 and 1, 101, 102.
      m.indices.insert(m.indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
    }
  return world.createMeshCollider(m);
}

struct Car {
  VehicleId vehicle;
  BodyId body;
  Vector3 start;
};

Car car(PhysicsWorld& world, Vector3 pos) {
  BodyDesc d;
  d.pose.position = pos;
  d.mass = 1200;
  BodyId b = world.createBody(d);
  ColliderDesc c;
  c.halfExtents = {0.9f, 0.4f, 2.f};
  world.createCollider(c, b);
  VehicleDesc v;
  for (float x : {-0.8f, 0.8f})
    for (float z : {1.3f, -1.3f}) {
      WheelDesc w;
      w.connectionPoint = {x, -0.2f, z};
      // The front pair, at positive z, steers and the rear pair drives.
      w.steerable = z > 0;
      w.powered = z < 0;
      v.wheels.push_back(w);
    }
  return {world.createVehicle(b, v), b, pos};
}

// Weaves about at up to 40 km/h; a car that strays towards the edge of the ground or rolls over is put
// back at its start, so the measured steps have the wheels on the mesh.
void drive(PhysicsWorld& world, const std::vector<Car>& cars, int step) {
  for (const Car& c : cars) {
    Pose p = world.pose(c.body);
    // The starts used here lie within 20 m of the centre on each axis, so 60 m of straying stays
    // inside the 100 m edge. An up.y below 0.5 means a tilt of more than 60 degrees.
    if (Vector3::distance(p.position, c.start) > 60 || p.rotation.up().y < 0.5f) {
      world.teleport(c.body, {c.start, {}});
      // Without clearing both velocities the car would carry its old motion on from the start
      // point.
      world.setVelocity(c.body, {});
      world.setAngularVelocity(c.body, {});
    }
    float throttle = world.forwardSpeedKmh(c.vehicle) < 40 ? 1500.f : 0.f;
    // Steering sweeps from -10 to 9.8 over 100 steps, two seconds, then jumps back to -10.
    world.setVehicleInput(c.vehicle, throttle, 0, float(step % 100) * 0.2f - 10);
  }
  world.step(kDt);
  benchmark::DoNotOptimize(world.takeEvents());
}

// Reports the share of wheels touching the ground after the last step, 1 when all do; a low figure
// means the timing did not cover cars driving on the mesh. Needs at least one car, as it divides
// by the wheel count.
void countGrounded(benchmark::State& state, PhysicsWorld& world, const std::vector<Car>& cars) {
  int wheels = 0, grounded = 0;
  for (const Car& c : cars)
    for (int i = 0; i < world.wheelCount(c.vehicle); ++i, ++wheels) grounded += world.wheel(c.vehicle, i).grounded;
  state.counters["grounded"] = double(grounded) / wheels;
}

void BM_PhysicsStepVehicleOnMesh(benchmark::State& state) {
  PhysicsWorld world;
  meshGround(world, 100);  // 20,000 triangles
  std::vector<Car> cars{car(world, {0, 1.5f, 0})};
  int step = 0;
  // One simulated second to drop from 1.5 m; the step count carries on, so the steering sweep
  // continues into the timed loop.
  for (int i = 0; i < 50; ++i) drive(world, cars, step++);  // land first
  for (auto _ : state) drive(world, cars, step++);
  countGrounded(state, world, cars);
}
BENCHMARK(BM_PhysicsStepVehicleOnMesh);

void BM_PhysicsStepVehicles(benchmark::State& state) {
  PhysicsWorld world;
  meshGround(world, 100);
  std::vector<Car> cars;
  // Rows of four, 8 m apart across and 10 m along: car 5 starts at x = -4, z = -10.
  for (int i = 0; i < state.range(0); ++i) cars.push_back(car(world, {float(i % 4) * 8 - 12, 1.5f, float(i / 4) * 10 - 20}));
  int step = 0;
  for (int i = 0; i < 50; ++i) drive(world, cars, step++);
  for (auto _ : state) drive(world, cars, step++);
  countGrounded(state, world, cars);
}
BENCHMARK(BM_PhysicsStepVehicles)->Arg(1)->Arg(4)->Arg(16);

void BM_PhysicsStepKinematicTraffic(benchmark::State& state) {
  PhysicsWorld world;
  meshGround(world, 100);
  std::vector<BodyId> boxes;
  for (int i = 0; i < 100; ++i) {
    BodyDesc d;
    d.kinematic = true;
    // Ten by ten boxes, 8 m apart, from -40 to 32 on both axes.
    d.pose.position = {float(i % 10) * 8 - 40, 1, float(i / 10) * 8 - 40};
    BodyId b = world.createBody(d);
    ColliderDesc c;
    c.halfExtents = {0.9f, 0.7f, 2.f};
    world.createCollider(c, b);
    boxes.push_back(b);
  }
  // Starts midway between four boxes, whose centres are at 0 and 8 on each axis.
  std::vector<Car> cars{car(world, {4, 1.5f, 4})};
  int step = 0;
  for (auto _ : state) {
    float t = float(step) * kDt;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // Each box is one radian ahead of the one before, so they sway 3 m either way out of step.
      // The poses are set before drive() takes the physics step.
      float phase = t + float(i);
      world.setPose(boxes[i], {{float(i % 10) * 8 - 40 + 3 * std::sin(phase), 1, float(i / 10) * 8 - 40}, {}});
    }
    drive(world, cars, step++);
  }
  countGrounded(state, world, cars);
}
BENCHMARK(BM_PhysicsStepKinematicTraffic);

}  // namespace
}  // namespace cd
