/*
 * Computes what camera filters would do to a colour or a screen position, and shakes an object by
 * offsetting its local pose. The filters are plain calculations that return their input, or a zero
 * displacement, unless running() holds. The shake keeps state between frames: afterFrame takes off
 * the previous offset, derives a new one from the current stress and then lets the stress recover.
 */
#include "platform/packages/camera_effects.h"

#include <cmath>

#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {

Camera* CameraFilter::camera() const { return component<Camera>(); }

bool CameraFilter::running() const { return activeAndEnabled() && camera() != nullptr; }

std::vector<CameraFilter*> CameraFilter::runningOn(const Camera& camera) {
  std::vector<CameraFilter*> out;
  for (const auto& c : camera.sceneObject().components())
    if (auto* f = dynamic_cast<CameraFilter*>(c.get()); f && f->running()) out.push_back(f);
  return out;
}

namespace {
Color mapChannels(Color c, float (*fn)(float, const void*), const void* ctx) {
  return {fn(c.r, ctx), fn(c.g, ctx), fn(c.b, ctx), c.a};
}
}  // namespace

Color ColourLevels::apply(Color c) const {
  if (!running()) return c;
  return mapChannels(
      c,
      [](float v, const void* ctx) {
        const auto& f = *static_cast<const ColourLevels*>(ctx);
        // The floor on the span prevents a division by zero when white is at or below black; the
        // filter then acts as a hard step at inputBlack.
        float span = std::max(f.inputWhite - f.inputBlack, 1e-5f);
        float n = clamp01((v - f.inputBlack) / span);
        // n is already clamped to 0..1, so the power is defined. A gamma above 1 lifts the
        // midtones: 0.25 with gamma 2 becomes 0.5.
        n = std::pow(n, 1.f / std::max(f.gamma, 1e-3f));
        return clamp01(lerp(f.outputBlack, f.outputWhite, n));
      },
      this);
}

Color ColourClamp::apply(Color c) const {
  if (!running()) return c;
  // std::clamp needs its low bound not to exceed its high one, so an inverted range collapses to
  // the minimum.
  return {std::clamp(c.r, minimum.r, std::max(minimum.r, maximum.r)),
          std::clamp(c.g, minimum.g, std::max(minimum.g, maximum.g)),
          std::clamp(c.b, minimum.b, std::max(minimum.b, maximum.b)),
          std::clamp(c.a, minimum.a, std::max(minimum.a, maximum.a))};
}

Vector2 WaterFilter::displacement(Vector2 uv) const {
  if (!running()) return {};
  auto t = static_cast<float>(world().time().gameTime);
  float phase = t * speed;
  return {strength * std::sin(uv.y * frequency * 2.f * kPi + phase),
          strength * std::cos(uv.x * frequency * 2.f * kPi + phase)};
}

Color WaterFilter::apply(Color c) const {
  if (!running()) return c;
  return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a};
}

Color EnhanceFilter::apply(Color c) const {
  if (!running()) return c;
  float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  auto channel = [&](float v) {
    // With the default settings a grey of 0.9 equals its luma, so saturation leaves it; contrast
    // makes it 0.94, bloom adds 0.07, and the clamp brings 1.01 back to 1.
    v = luma + (v - luma) * saturation;
    v = 0.5f + (v - 0.5f) * contrast;
    v += std::max(0.f, v - bloomThreshold) * bloomIntensity;
    return clamp01(v);
  };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

// --- CameraShake

void CameraShake::induceStress(float amount) { stress_ = clamp01(stress_ + amount); }

float CameraShake::shake() const { return std::pow(stress_, std::max(traumaExponent, 0.f)); }

namespace {
// Hash of a lattice point to [-1, 1].
float lattice(uint64_t seed, int64_t i) {
  uint64_t z = seed ^ (static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits give 0 to 2^24 - 1; dividing by 2^23 and subtracting 1 maps them to -1 up to
  // just below 1.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 23) - 1.f;
}
}  // namespace

// Smooth value noise in [-1, 1]; seeded by the object so every shaker moves its own way, the
// same on every run.
float CameraShake::noise(float t, uint32_t channel) const {
  uint64_t seed = sceneObject().serial() * 0x2545F4914F6CDD1Dull + channel;
  float fl = std::floor(t);
  float f = t - fl;
  auto i = static_cast<int64_t>(fl);
  // This easing has zero slope at both ends, so the curve has no kinks where one lattice interval
  // meets the next.
  float s = f * f * (3.f - 2.f * f);
  return lerp(lattice(seed, i), lattice(seed, i + 1), s);
}

void CameraShake::removeOffset() {
  if (!applied_) return;
  Transform& t = transform();
  // Someone else wrote the pose since: theirs is the rest pose now.
  if (t.localPosition() == writtenPos_) t.setLocalPosition(writtenPos_ - posOffset_);
  // The offset was multiplied on the right, so its inverse must be too. Rotation is tested apart
  // from position, so an outside write to one does not keep the other's offset in place.
  if (t.localRotation() == writtenRot_) t.setLocalRotation(writtenRot_ * Quaternion::euler(rotOffset_).inverse());
  applied_ = false;
  posOffset_ = rotOffset_ = Vector3::zero();
}

void CameraShake::afterFrame() {
  removeOffset();
  float dt = world().time().frameTime;
  clock_ += dt;
  float amount = shake();
  if (amount > 0.f) {
    auto t = static_cast<float>(clock_) * frequency;
    posOffset_ = Vector3{noise(t, 0), noise(t, 1), noise(t, 2)} * (maximumTranslationShake * amount);
    rotOffset_ = Vector3{noise(t, 3), noise(t, 4), noise(t, 5)} * (maximumAngularShake * amount);
    Transform& tr = transform();
    tr.setLocalPosition(tr.localPosition() + posOffset_);
    tr.setLocalRotation(tr.localRotation() * Quaternion::euler(rotOffset_));
    // Reading the pose back lets removeOffset compare against exactly what the transform reports.
    writtenPos_ = tr.localPosition();
    writtenRot_ = tr.localRotation();
    applied_ = true;
  }
  // Stress falls only after it has been used, so a fresh impulse shows at full strength for one
  // frame.
  stress_ = std::max(0.f, stress_ - recoverySpeed * dt);
}

void CameraShake::disabled() { removeOffset(); }

void registerCameraEffectOperations(OperationRegistry& registry) {
  registry.add<CameraShake>("InduceStress", &CameraShake::induceStress);
}

}  // namespace cd
