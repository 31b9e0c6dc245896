// Bullet alone, without the engine layer's own objects: the yardstick the gameplay benchmarks are
// compared with. One raycast vehicle (Bullet's own wheel raycaster) driving circles of about 26 m at
// about 45 km/h over a 20,000-triangle mesh, and 20 kinematic boxes moved every step round a ring
// beside it, as traffic moves.
#pragma once

#include <memory>

namespace cd {

class BareBulletScene {
 public:
  BareBulletScene();
  ~BareBulletScene();
  BareBulletScene(const BareBulletScene&) = delete;
  BareBulletScene& operator=(const BareBulletScene&) = delete;

  // One fixed step of 20 ms: the boxes moved on, the car driven, the world stepped.
  void advance();
  // All four wheels on the ground and faster than 20 km/h.
  bool onRoad() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace cd
