// The road traffic package stand-in. A spawner keeps up to `maxActiveVehicles` cars driving loops
// of waypoints within `spawnRadius` of its camera. Traffic cars are kinematic bodies on the
// "Torq_Vehicle" layer that follow their loop (a raycast vehicle each would cost too much); a car
// hit hard enough is knocked out of its lane as a dynamic body and later taken back.
//
// The cars live under a container object that the spawner makes when it starts (the game hides it
// during some challenges); they are pooled, not destroyed.
#pragma once

#include <functional>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"

namespace cd {

class Camera;
class Body;
class TrafficSpawner;
class World;
struct Collision;

class TrafficCar : public Component {
  CD_COMPONENT(TrafficCar)
 public:
  float cruiseSpeed = 12.f;    // m/s
  float acceleration = 4.f;    // m/s²
  float braking = 9.f;         // m/s²
  float knockOutSpeed = 6.f;   // relative impact speed that throws it out of its lane
  float knockedOutTime = 8.f;  // seconds before a knocked-out car is taken back

  int route() const { return route_; }
  int segment() const { return segment_; }
  float currentSpeed() const { return speed_; }
  bool blocked() const { return blocked_; }
  bool knockedOut() const { return knockedOut_; }
  // Leaves the lane as a dynamic body (a crash, a blast).
  void knockOut();

  // Puts the car on a loop at a distance along one of its segments.
  void place(TrafficSpawner& spawner, int route, int segment, float along);
  Body* body() const;

 protected:
  void physicsStep() override;
  void collided(const Collision& c) override;

 private:
  friend class TrafficSpawner;
  Ref<TrafficSpawner> spawner_;
  int route_ = 0, segment_ = 0;
  float along_ = 0, speed_ = 0;
  bool blocked_ = false, knockedOut_ = false;
  float knockedTimer_ = 0;
  int stepCounter_ = 0;
  // The segment being driven (where it starts, its length, direction and heading), worked out when
  // the car takes it; the car then turns towards the heading until it faces it.
  struct Segment {
    Vector3 a, direction;
    float length = 0;
    Quaternion heading;
  } segmentCache_;
  int cachedRoute_ = -1, cachedSegment_ = -1;
  const Segment& currentSegment(const std::vector<Vector3>& loop);
  bool facingSegment_ = false;
};

class TrafficSpawner : public Component {
  CD_COMPONENT(TrafficSpawner)
 public:
  int maxActiveVehicles = 10;
  float spawnRadius = 300.f;
  float minSpawnDistance = 40.f;  // not right in front of the player
  // The camera traffic spawns around; the game re-points it. Without one, the main camera, then this object.
  Ref<Camera> camera;
  // Loops of waypoints along the roads, on the road surface; each closes back to its first point.
  std::vector<std::vector<Vector3>> routes;
  Vector3 carSize{1.8f, 1.4f, 4.2f};
  // The body starts this far above the road: a box that never touches the ground costs the
  // physics nothing while the car drives.
  float groundClearance = 0.35f;
  float checkInterval = 0.5f;  // seconds between spawn checks
  // Called once with the container when the spawner makes it.
  std::function<void(SceneObject&)> onContainerCreated;

  SceneObject* container() const { return container_.get(); }
  std::vector<TrafficCar*> cars() const;  // every car made so far, active or pooled
  int activeCount() const;
  Vector3 centre() const;
  // Runs one spawn check now.
  void refresh();

 protected:
  void firstFrame() override;
  void frame() override;
  void destroyed() override;

 private:
  TrafficCar* takeCar();
  Ref<SceneObject> container_;
  std::vector<Ref<TrafficCar>> cars_;
  float timer_ = 0;
};

}  // namespace cd
