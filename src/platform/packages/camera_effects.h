// Camera effects, headless: full-screen filters and a camera shake. A filter is a component on a
// camera's object and runs while it is enabled there; nothing is drawn, but what each filter would
// do to a pixel can be read (`apply`), so a test can tell which filters are on and how they are set.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

class Camera;

class CameraFilter : public Component {
  CD_COMPONENT(CameraFilter)
 public:
  // The camera on the filter's object; null when there is none.
  Camera* camera() const;
  // Enabled, on an active object that has a camera.
  bool running() const;
  // The running filters of a camera, in component order.
  static std::vector<CameraFilter*> runningOn(const Camera& camera);
};

// Motion blur (nitro, sprint).
class BlurFilter : public CameraFilter {
  CD_COMPONENT(BlurFilter)
 public:
  float amount = 0.6f;  // 0 none .. 1 full smear
  // What the picture gets: `amount` while running, else 0.
  float blurAmount() const { return running() ? clamp01(amount) : 0.f; }
};

// Input and output levels with a gamma: the low-memory picture filter.
class ColourLevels : public CameraFilter {
  CD_COMPONENT(ColourLevels)
 public:
  float inputBlack = 0.f, inputWhite = 1.f;
  float gamma = 1.f;
  float outputBlack = 0.f, outputWhite = 1.f;
  // The pixel as the filter leaves it; unchanged while not running. Alpha is kept.
  Color apply(Color c) const;
};

// Clamps every channel into a range: the tint that goes with the water filter.
class ColourClamp : public CameraFilter {
  CD_COMPONENT(ColourClamp)
 public:
  Color minimum{0.f, 0.1f, 0.2f, 0.f};
  Color maximum{0.4f, 0.7f, 0.9f, 1.f};
  Color apply(Color c) const;
};

// Underwater distortion: the picture wobbles with game time and takes a tint.
class WaterFilter : public CameraFilter {
  CD_COMPONENT(WaterFilter)
 public:
  float strength = 0.02f;   // largest displacement, in screen fractions
  float frequency = 12.f;   // waves across the screen
  float speed = 2.f;        // radians per game second
  Color tint{0.6f, 0.8f, 1.f, 1.f};
  // How far the pixel at `uv` (0..1 on both axes) is displaced now; zero while not running.
  Vector2 displacement(Vector2 uv) const;
  Color apply(Color c) const;
};

// Image enhancement: contrast, saturation and a bloom-like lift of bright channels; the high-memory
// picture filter.
class EnhanceFilter : public CameraFilter {
  CD_COMPONENT(EnhanceFilter)
 public:
  float contrast = 1.1f;
  float saturation = 1.15f;
  float bloomThreshold = 0.8f;
  float bloomIntensity = 0.5f;
  Color apply(Color c) const;
};

// Camera shake driven by stress (trauma): induced stress adds up to 1 and recovers at
// `recoverySpeed` per game second; the shake is stress to the power `traumaExponent`. Each frame the
// shake is laid over the object's local pose as a smooth, deterministic offset, and taken off again
// once the stress has gone or the component is disabled. Whatever else moves the object keeps
// working: the offset is removed before the next one is applied, unless someone else has written
// the pose in between.
class CameraShake : public Component {
  CD_COMPONENT(CameraShake)
 public:
  float maximumTranslationShake = 0.5f;  // metres at full shake
  float maximumAngularShake = 2.f;       // degrees at full shake
  float frequency = 25.f;                // noise cycles per second
  float traumaExponent = 2.f;
  float recoverySpeed = 1.5f;

  // Adds `amount` (clamped to 0..1 in all).
  void induceStress(float amount);
  float stress() const { return stress_; }
  void setStress(float s) { stress_ = clamp01(s); }
  float shake() const;
  // The offset applied this frame.
  Vector3 positionOffset() const { return posOffset_; }
  Vector3 rotationOffset() const { return rotOffset_; }

 protected:
  void afterFrame() override;
  void disabled() override;

 private:
  void removeOffset();
  float noise(float t, uint32_t channel) const;

  float stress_ = 0.f;
  double clock_ = 0;
  Vector3 posOffset_, rotOffset_;
  bool applied_ = false;
  Vector3 writtenPos_;
  Quaternion writtenRot_;
};

// CameraShake.InduceStress(float).
void registerCameraEffectOperations(OperationRegistry& registry);

}  // namespace cd
