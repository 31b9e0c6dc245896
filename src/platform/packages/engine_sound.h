// A vehicle's engine sound, headless: the vehicle feeds it RPM, throttle and speed every frame, and
// it works out the pitch and volume of its engine loop and what of that reaches its listener. A car
// that carries an audio listener of its own (in its object or below) hears itself through that one;
// one that has none is given one (`setListener`). Without a listener nothing is heard. When its
// object carries an AudioSource, that source plays the loop while the sound is enabled and takes the
// pitch and volume every frame.
#pragma once

#include <cmath>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/presentation.h"

namespace cd {


class EngineSound : public Component {
  CD_COMPONENT(EngineSound)
 public:
  // Tuning, set in the scene.
  float idleRpm = 800.f, maxRpm = 7000.f;
  float idlePitch = 0.6f, maxPitch = 2.f;
  float throttlePitch = 0.1f;    // extra pitch at full throttle
  float idleVolume = 0.35f, maxVolume = 1.f;
  float speedVolume = 0.15f;     // extra volume at `topSpeed`
  float topSpeed = 200.f;        // km/h
  float minDistance = 5.f;       // full volume within this distance of the listener (metres)
  float maxDistance = 150.f;     // silent beyond it

  // Inputs, written by the vehicle every frame. RPM and speed are taken as positive; throttle is
  // clamped to 0..1.
  void setInputs(float rpm, float throttle, float speedKmh);
  void setRpm(float rpm) { rpm_ = std::fabs(rpm); }
  void setThrottle(float t) { throttle_ = clamp01(t); }
  void setSpeed(float kmh) { speed_ = std::fabs(kmh); }
  float rpm() const { return rpm_; }
  float throttle() const { return throttle_; }
  float speed() const { return speed_; }

  // The listener it is heard through: its own, or the one it was given.
  AudioListener* listener() const { return listener_.get(); }
  void setListener(AudioListener* l) { listener_ = l; }
  // Whether the vehicle carries a listener of its own.
  bool hasOwnListener() const;

  // Of the loop itself, as of the last frame (or the last `refresh`).
  float pitch() const { return pitch_; }
  float volume() const { return volume_; }
  // What reaches the ear: volume, faded with the distance to the listener, times the world's
  // listener volume; 0 without a listener, while this or the listener is not active and enabled, or
  // while the world's listener is paused.
  float audibleVolume() const { return audible_; }

  // Works out pitch and volume from the inputs now; the component does it every frame.
  void refresh();

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
  void frame() override;

 private:
  AudioSource* source() const;

  float rpm_ = 0.f, throttle_ = 0.f, speed_ = 0.f;
  Ref<AudioListener> listener_;
  float pitch_ = 0.f, volume_ = 0.f, audible_ = 0.f;
};

}  // namespace cd
