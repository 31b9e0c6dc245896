/*
 * Builds a small Bullet world and steps it at a fixed rate. Parts owns everything: its constructor
 * makes a wavy ground mesh, a four-wheeled raycast vehicle and a ring of kinematic boxes, and
 * advance() moves the boxes, sets drive and steering, then steps the world once. The public class
 * only forwards to it.
 */
#include "platform/bare_bullet_scene.h"

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/solid_body.h"

namespace cd {

// Member order matters, since destruction runs in reverse: the world goes before the solver,
// broadphase, dispatcher and configuration it points to, and the vehicle before its raycaster and
// chassis.
struct BareBulletScene::Parts {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  // Every body of the scene, in the order they joined the world; they leave it in reverse.
  std::vector<std::unique_ptr<SolidBody>> solids;

  // Bullet's index and vertex array points into these two vectors without copying them, so they
  // must not grow or be freed while the mesh is in use.
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> groundShape;  // a body's shape: Bullet's wheel raycaster stands on bodies only

  btBoxShape chassisShape{btVector3(0.9f, 0.4f, 2.f)};
  SolidBody* chassis = nullptr;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;

  btBoxShape boxShape{btVector3(0.9f, 0.35f, 2.1f)};
  std::vector<SolidBody*> boxes;
  int step = 0;

  static constexpr int kCells = 100;  // 2 * 100 * 100 triangles, 2 m cells
  static constexpr btScalar kDt = 0.02f;

  Parts() {
    // 101 points a side, from (0 - 50) * 2 = -100 m to +100 m, with heights within 0.3 m of zero.
    for (int z = 0; z <= kCells; ++z)
      for (int x = 0; x <= kCells; ++x) {
        float px = (float(x) - kCells / 2.f) * 2, pz = (float(z) - kCells / 2.f) * 2;
        vertices.insert(vertices.end(), {px, 0.3f * std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz});
      }
    const int row = kCells + 1;
    for (int z = 0; z < kCells; ++z)
      for (int x = 0; x < kCells; ++x) {
        int i = z * row + x;
        // Two triangles per cell, wound so that their normals point up. The first cell gives 0,
        // 101, 1 and 1, 101, 102.
        indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
      }
    mesh = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(), 3 * int(sizeof(int)),
                                                        int(vertices.size() / 3), vertices.data(),
                                                        3 * int(sizeof(btScalar)));
    groundShape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    addSolid(*groundShape, 0, btTransform::getIdentity());

    chassis = &addSolid(chassisShape, 1200, btTransform(btQuaternion::getIdentity(), btVector3(0, 1.5f, 0)));
    // A sleeping chassis would not respond to engine force, so it is kept awake.
    chassis->setActivationState(DISABLE_DEACTIVATION);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 30;
    tuning.m_suspensionCompression = 2.5f;
    tuning.m_suspensionDamping = 4.5f;
    tuning.m_frictionSlip = 2;
    tuning.m_maxSuspensionTravelCm = 30;
    tuning.m_maxSuspensionForce = 100000;
    vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
    vehicle->setCoordinateSystem(0, 1, 2);
    // This order numbers the wheels 0 front, 1 rear, 2 front, 3 rear; advance() relies on even
    // meaning front and odd meaning rear.
    for (float x : {-0.8f, 0.8f})
      for (float z : {1.3f, -1.3f}) {
        btWheelInfo& w = vehicle->addWheel(btVector3(x, -0.2f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f,
                                           0.35f, tuning, z > 0);
        w.m_rollInfluence = 0.1f;
      }
    // As an action, the vehicle casts its wheel rays and applies its forces inside each world
    // step.
    world.addAction(vehicle.get());

    for (int i = 0; i < 20; ++i) {
      SolidBody& b = addSolid(boxShape, 0, boxPose(i), btCollisionObject::CF_KINEMATIC_OBJECT);
      b.setActivationState(DISABLE_DEACTIVATION);
      boxes.push_back(&b);
    }
  }

  ~Parts() {
    // The world still exists while this body runs, so the vehicle and bodies are detached before
    // any member is destroyed.
    world.removeAction(vehicle.get());
    for (auto it = solids.rbegin(); it != solids.rend(); ++it) removeSolidBody(world, it->get());
  }

  // A body of `shape` (fixed when massless) at `pose`, in the world; `flags` are added to its own.
  SolidBody& addSolid(btCollisionShape& shape, btScalar mass, const btTransform& pose, int flags = 0) {
    // Inertia stays zero for massless bodies; Bullet's triangle mesh shape does not support
    // computing it.
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    SolidBodyInfo info(mass, nullptr, &shape, inertia);
    info.m_startWorldTransform = pose;
    // Held by pointer, so the returned reference stays valid when the vector grows.
    SolidBody& b = *solids.emplace_back(std::make_unique<SolidBody>(info));
    b.setCollisionFlags(b.getCollisionFlags() | flags);
    addSolidBody(world, &b);
    return b;
  }

  // Round a 70 m ring at 12 m/s, 0.35 m clear of the ground.
  btTransform boxPose(int i) const {
    // Spacing of 0.314 rad puts 20 boxes round 6.28 rad, about a full circle. Each step adds 0.02
    // * 12 / 70, about 0.0034 rad or 0.24 m. Turning by -angle points a box's long side along the
    // ring.
    float angle = float(i) * 0.314f + float(step) * kDt * 12.f / 70.f;
    btTransform t(btQuaternion(btVector3(0, 1, 0), -angle), btVector3(70 * std::cos(angle), 1.2f, 70 * std::sin(angle)));
    return t;
  }

  btScalar speedKmh() const { return chassis->getLinearVelocity().length() * 3.6f; }

  // False before the first step too, as the chassis is then at rest.
  bool onRoad() const {
    for (int i = 0; i < vehicle->getNumWheels(); ++i)
      if (!vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) return false;
    return speedKmh() > 20;
  }

  // Circles of about 26 m radius at about 45 km/h.
  void advance() {
    ++step;
    for (int i = 0; i < int(boxes.size()); ++i) boxes[size_t(i)]->setWorldTransform(boxPose(i));
    // Simple on-off throttle: full force below 45 km/h, coasting from there up.
    btScalar force = speedKmh() < 45 ? 2500 : 0;
    for (int i = 0; i < 4; ++i) {
      vehicle->applyEngineForce(i % 2 == 1 ? force : 0, i);  // the rear wheels drive
      // With 2.6 m between axles, 0.1 rad of steering gives a radius of 2.6 / tan(0.1), about 26
      // m.
      vehicle->setSteeringValue(i % 2 == 0 ? 0.1f : 0, i);
    }
    // Zero substeps makes Bullet take one step of exactly kDt, with no leftover time carried over.
    world.stepSimulation(kDt, 0, kDt);
  }
};

BareBulletScene::BareBulletScene() : parts_(std::make_unique<Parts>()) {}
// Defined here because unique_ptr needs the complete Parts type to delete it.
BareBulletScene::~BareBulletScene() = default;
void BareBulletScene::advance() { parts_->advance(); }
bool BareBulletScene::onRoad() const { return parts_->onRoad(); }

}  // namespace cd
