/*
 * Turns RPM, throttle and speed into the pitch and volume of an engine loop, and into what a
 * listener hears of it. The setters only store inputs; refresh() derives the results from them.
 * Each frame refreshes first, then hands pitch and volume to the AudioSource if there is one.
 */
#include "platform/packages/engine_sound.h"

#include <algorithm>
#include <cmath>

#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {

void EngineSound::setInputs(float rpm, float throttle, float speedKmh) {
  setRpm(rpm);
  setThrottle(throttle);
  setSpeed(speedKmh);
}

bool EngineSound::hasOwnListener() const { return sceneObject().componentInChildren<AudioListener>(true) != nullptr; }

AudioSource* EngineSound::source() const { return component<AudioSource>(); }

void EngineSound::created() {
  // Assigned only when found, so a listener given earlier is kept.
  if (AudioListener* own = sceneObject().componentInChildren<AudioListener>(true)) listener_ = own;
}

void EngineSound::enabled() {
  refresh();
  if (AudioSource* s = source()) {
    s->setLoop(true);
    if (!s->isPlaying()) s->play();
  }
}

void EngineSound::disabled() {
  audible_ = 0.f;
  if (AudioSource* s = source()) s->stop();
}

void EngineSound::frame() {
  refresh();
  if (AudioSource* s = source()) {
    s->setPitch(pitch_);
    s->setVolume(volume_);
  }
}

void EngineSound::refresh() {
  // The floor of 1 prevents division by zero when both RPM limits are equal.
  float span = std::max(maxRpm - idleRpm, 1.f);
  float r = clamp01((rpm_ - idleRpm) / span);
  pitch_ = lerp(idlePitch, maxPitch, r) + throttlePitch * throttle_;
  float s = topSpeed > 0.f ? clamp01(speed_ / topSpeed) : 0.f;
  volume_ = clamp01(lerp(idleVolume, maxVolume, throttle_) + speedVolume * s);

  audible_ = 0.f;
  AudioListener* l = listener();
  if (!l || !l->activeAndEnabled() || !activeAndEnabled() || AudioListener::pause(world())) return;
  float d = Vector3::distance(l->transform().position(), transform().position());
  float fade = 1.f;
  // Linear fade: with limits 5 and 150, a distance of 77.5 gives 72.5 / 145, or 0.5.
  if (d > minDistance) fade = maxDistance > minDistance ? clamp01((maxDistance - d) / (maxDistance - minDistance)) : 0.f;
  audible_ = volume_ * fade * AudioListener::volume(world());
}

}  // namespace cd
