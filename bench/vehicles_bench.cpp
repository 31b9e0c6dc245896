// Game seconds simulated per wall second with the vehicle packages in a world: one player car
// driving over a 20,000-triangle ground while a traffic spawner keeps 20 kinematic cars on loops
// around it. Frames at 60 fps, physics at 50 steps a second, as the game runs.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {
namespace {

// A gently rolling grid of 2 * n * n triangles, 2 m cells, centred on the origin.
void meshGround(World& world, int n) {
  world.buildCopy([&](World& w) -> SceneObject& {  // the mesh is read when the collider is made
  SceneObject& g = w.createObject("ground");
  g.setLayer(layers::Ground);
  auto& mesh = g.attach<MeshCollider>();
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      float px = (float(x) - float(n) / 2) * 2, pz = (float(z) - float(n) / 2) * 2;
      mesh.vertices.push_back({px, 0.3f * std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz});
    }
  auto row = uint32_t(n + 1);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      uint32_t i = uint32_t(z) * row + uint32_t(x);
      mesh.indices.insert(mesh.indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
    }
  return g;
  });
}

// A square loop around (cx, cz).
std::vector<Vector3> loop(float cx, float cz, float half, float y) {
  return {{cx - half, y, cz - half}, {cx + half, y, cz - half}, {cx + half, y, cz + half}, {cx - half, y, cz + half}};
}

void BM_VehiclesPlayerCarAndTraffic(benchmark::State& state) {
  World world{WorldConfig{60, 1, nullptr}};
  meshGround(world, 100);  // 20,000 triangles over 200 m
  CarBlueprint bp;
  bp.position = {-50, 1.5f, 0};
  Torq_CarController& car = *buildCar(world, bp).component<Torq_CarController>();
  SceneObject& cam = world.createObject("camera");
  cam.attach<Camera>();
  auto& spawner = world.createObject("TrafficSpawner").attach<TrafficSpawner>();
  spawner.maxActiveVehicles = 20;
  spawner.spawnRadius = 300;
  spawner.minSpawnDistance = 0;
  spawner.camera = cam.component<Camera>();
  // The roads run round the east half; the player car drives about the west half, so the figure is
  // the steady cost of both rather than of crashes.
  spawner.routes = {loop(50, 0, 45, 0.3f), loop(50, 0, 35, 0.3f), loop(50, 0, 25, 0.3f), loop(50, 0, 15, 0.3f)};
  world.frames(60);  // settle, spawn

  uint64_t frame = 0, grounded = 0, resets = 0;
  auto drive = [&] {
    // Weaves about at up to 50 km/h; back to the middle when it strays or rolls over.
    Transform& t = car.transform();
    if (Vector3::distance(t.position(), bp.position) > 40 || t.up().y < 0.5f) {
      Torq_Transport(car, bp.position, {});
      ++resets;
    }
    car.inputs.throttleInput = car.speed() < 50 ? 1.f : 0.f;
    car.inputs.steerInput = std::sin(float(frame) * 0.01f) * 0.5f;
    cam.transform().setPosition(t.position() + Vector3{0, 2, -6});
    world.frame();
    ++frame;
    grounded += car.isGrounded();
  };
  for (auto _ : state) drive();
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(double(state.iterations()) / world.fps(), benchmark::Counter::kIsRate);
  state.counters["traffic"] = spawner.activeCount();
  state.counters["resets"] = double(resets);
  state.counters["grounded"] = double(grounded) / double(frame);
}
BENCHMARK(BM_VehiclesPlayerCarAndTraffic);

}  // namespace
}  // namespace cd
