#include "platform/bare_bullet_scene.h"

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cmath>
#include <memory>
#include <vector>

namespace cd {

struct BareBulletScene::Parts {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> groundShape;
  std::unique_ptr<btRigidBody> ground;  // Bullet's wheel raycaster only stands on rigid bodies

  btBoxShape chassisShape{btVector3(0.9f, 0.4f, 2.f)};
  std::unique_ptr<btRigidBody> chassis;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;

  btBoxShape boxShape{btVector3(0.9f, 0.35f, 2.1f)};
  std::vector<std::unique_ptr<btRigidBody>> boxes;
  int step = 0;

  static constexpr int kCells = 100;  // 2 * 100 * 100 triangles, 2 m cells
  static constexpr btScalar kDt = 0.02f;

  Parts() {
    for (int z = 0; z <= kCells; ++z)
      for (int x = 0; x <= kCells; ++x) {
        float px = (float(x) - kCells / 2.f) * 2, pz = (float(z) - kCells / 2.f) * 2;
        vertices.insert(vertices.end(), {px, 0.3f * std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz});
      }
    const int row = kCells + 1;
    for (int z = 0; z < kCells; ++z)
      for (int x = 0; x < kCells; ++x) {
        int i = z * row + x;
        indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
      }
    mesh = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(), 3 * int(sizeof(int)),
                                                        int(vertices.size() / 3), vertices.data(),
                                                        3 * int(sizeof(btScalar)));
    groundShape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    ground = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, groundShape.get()));
    world.addRigidBody(ground.get());

    btVector3 inertia;
    chassisShape.calculateLocalInertia(1200, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1200, nullptr, &chassisShape, inertia);
    info.m_startWorldTransform.setOrigin(btVector3(0, 1.5f, 0));
    chassis = std::make_unique<btRigidBody>(info);
    chassis->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(chassis.get());
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 30;
    tuning.m_suspensionCompression = 2.5f;
    tuning.m_suspensionDamping = 4.5f;
    tuning.m_frictionSlip = 2;
    tuning.m_maxSuspensionTravelCm = 30;
    tuning.m_maxSuspensionForce = 100000;
    vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), raycaster.get());
    vehicle->setCoordinateSystem(0, 1, 2);
    for (float x : {-0.8f, 0.8f})
      for (float z : {1.3f, -1.3f}) {
        btWheelInfo& w = vehicle->addWheel(btVector3(x, -0.2f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f,
                                           0.35f, tuning, z > 0);
        w.m_rollInfluence = 0.1f;
      }
    world.addAction(vehicle.get());

    for (int i = 0; i < 20; ++i) {
      btRigidBody::btRigidBodyConstructionInfo box(0, nullptr, &boxShape);
      box.m_startWorldTransform = boxPose(i);
      auto b = std::make_unique<btRigidBody>(box);
      b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      b->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(b.get());
      boxes.push_back(std::move(b));
    }
  }

  ~Parts() {
    for (auto& b : boxes) world.removeRigidBody(b.get());
    world.removeAction(vehicle.get());
    world.removeRigidBody(chassis.get());
    world.removeRigidBody(ground.get());
  }

  // Round a 70 m ring at 12 m/s, 0.35 m clear of the ground.
  btTransform boxPose(int i) const {
    float angle = float(i) * 0.314f + float(step) * kDt * 12.f / 70.f;
    btTransform t(btQuaternion(btVector3(0, 1, 0), -angle), btVector3(70 * std::cos(angle), 1.2f, 70 * std::sin(angle)));
    return t;
  }

  btScalar speedKmh() const { return chassis->getLinearVelocity().length() * 3.6f; }

  bool onRoad() const {
    for (int i = 0; i < vehicle->getNumWheels(); ++i)
      if (!vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) return false;
    return speedKmh() > 20;
  }

  // Circles of about 26 m radius at about 45 km/h.
  void advance() {
    ++step;
    for (int i = 0; i < int(boxes.size()); ++i) boxes[size_t(i)]->setWorldTransform(boxPose(i));
    btScalar force = speedKmh() < 45 ? 2500 : 0;
    for (int i = 0; i < 4; ++i) {
      vehicle->applyEngineForce(i % 2 == 1 ? force : 0, i);  // the rear wheels drive
      vehicle->setSteeringValue(i % 2 == 0 ? 0.1f : 0, i);
    }
    world.stepSimulation(kDt, 0, kDt);
  }
};

BareBulletScene::BareBulletScene() : parts_(std::make_unique<Parts>()) {}
BareBulletScene::~BareBulletScene() = default;
void BareBulletScene::advance() { parts_->advance(); }
bool BareBulletScene::onRoad() const { return parts_->onRoad(); }

}  // namespace cd
