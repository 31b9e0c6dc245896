/*
 * Answers visibility questions and advances sound playback without drawing or playing anything.
 * Cameras add themselves to a per-world list when created; the main-camera lookup and the
 * visibility test walk that list and check activity on each call. A sound source is a small state
 * machine: play() starts it, frame() moves its clock on and ends or wraps it, and disabling it
 * stops it. The camera list, clip lengths, screen size and listener settings are services of the
 * world.
 */
#include "platform/presentation.h"

#include <cmath>

#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

namespace {
// Slack for sums of frame times that should land exactly on a clip's length.
constexpr double kTimeSlack = 1e-6;
}  // namespace

// --- Camera

namespace {
// The cameras of a world, in the order they were made, so that a question about cameras does not
// search every object for them.
struct Cameras {
  std::vector<Ref<Camera>> made;
  // Prunes references whose camera is gone, so callers may dereference each entry. Disabled
  // cameras stay in the list, and callers must filter them out.
  const std::vector<Ref<Camera>>& live() {
    std::erase_if(made, [](const Ref<Camera>& c) { return !c; });
    return made;
  }
};
}  // namespace

void Camera::created() { world().service<Cameras>().made.emplace_back(this); }

Camera* Camera::main(const World& world) {
  // The first in creation order of objects, as a search of the objects would find it.
  Camera* first = nullptr;
  // live() erases dead entries, so even this const lookup needs a mutable world.
  for (const Ref<Camera>& r : const_cast<World&>(world).service<Cameras>().live()) {
    Camera* c = r.get();
    if (!c->activeAndEnabled() || !c->sceneObject().compareTag("MainCamera")) continue;
    // The order is that of the owning objects, not of the list: a camera added late to object 3
    // beats one made earlier on object 7.
    if (!first || c->sceneObject().serial() < first->sceneObject().serial()) first = c;
  }
  return first;
}

float Camera::cullDistance(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(kLayers)) return farClipPlane_;
  float d = layerCullDistances_[static_cast<std::size_t>(layer)];
  return d > 0 ? d : farClipPlane_;
}

// --- Renderer

bool Renderer::isVisibleFrom(const Camera& camera) const {
  if (!activeAndEnabled() || !camera.activeAndEnabled()) return false;
  int layer = sceneObject().layer();
  if (((camera.cullingMask() >> layer) & 1u) == 0) return false;
  Vector3 scale = transform().worldScale();
  Vector3 centre = transform().transformPoint(center);
  // Half the diagonal of the scaled box: a sphere that holds the box however it is turned, about
  // 0.87 for a unit box. A box just outside the view can therefore still count as visible.
  float radius = 0.5f * Vector3::scale(size, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}).magnitude();
  const Transform& eye = camera.transform();
  Vector3 local = eye.rotation().inverse() * (centre - eye.position());
  float reach = std::min(camera.farClipPlane(), camera.cullDistance(layer));
  if (local.z + radius < camera.nearClipPlane() || local.z - radius > reach) return false;
  if (local.magnitude() - radius > reach) return false;
  const Screen& screen = world().service<Screen>();
  float tanV = std::tan(camera.fieldOfView() * 0.5f * kDeg2Rad);
  float tanH = tanV * static_cast<float>(screen.width) / static_cast<float>(std::max(1, screen.height));
  // A sphere round the box against each side plane of the view.
  auto inside = [&](float across, float tanHalf) {
    // Distance to the slanted side plane, multiplied through by sqrt(1 + tan^2). With a 90 degree
    // view (tan 1), radius 1 and depth 10, the centre may lie up to about 11.41 off the axis.
    return std::fabs(across) - local.z * tanHalf <= radius * std::sqrt(1.f + tanHalf * tanHalf);
  };
  return inside(local.x, tanH) && inside(local.y, tanV);
}

bool Renderer::isVisible() const {
  if (!activeAndEnabled()) return false;
  for (const Ref<Camera>& c : world().service<Cameras>().live())
    if (isVisibleFrom(*c)) return true;
  return false;
}

// --- AudioClips, AudioListener

float AudioClips::length(const std::string& name) const {
  auto it = lengths_.find(name);
  return it == lengths_.end() ? 0.f : it->second;
}

float AudioListener::volume(World& world) { return world.service<AudioListenerState>().volume; }
void AudioListener::setVolume(World& world, float v) { world.service<AudioListenerState>().volume = clamp01(v); }
bool AudioListener::pause(World& world) { return world.service<AudioListenerState>().paused; }
void AudioListener::setPause(World& world, bool paused) { world.service<AudioListenerState>().paused = paused; }

// --- AudioSource

void AudioSource::setClip(const std::string& name) { setClip(name, world().service<AudioClips>().length(name)); }

// Leaves the play state and elapsed time alone, so a source already playing carries on from the
// same second against the new length.
void AudioSource::setClip(const std::string& name, float lengthSeconds) {
  clip_ = name;
  clipLength_ = std::max(0.f, lengthSeconds);
}

void AudioSource::play() {
  if (!activeAndEnabled()) {
    world().log().warning("Can not play a disabled audio source ('" + sceneObject().name() + "')");
    return;
  }
  if (clip_.empty()) return;
  playing_ = true;
  paused_ = false;
  elapsed_ = 0;
  startFrame_ = world().time().frameCount;
  countPlay(clip_);
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  elapsed_ = 0;
}

void AudioSource::pause() {
  if (playing_) paused_ = true;
}

void AudioSource::unPause() { paused_ = false; }

void AudioSource::playOneShot(const std::string& clip) {
  if (!activeAndEnabled()) {
    world().log().warning("Can not play a disabled audio source ('" + sceneObject().name() + "')");
    return;
  }
  if (clip.empty()) return;
  countPlay(clip);
}

void AudioSource::countPlay(const std::string& clip) {
  ++playCount_;
  ++playsByClip_[clip];
  lastPlayed_ = clip;
}

int AudioSource::playCount(const std::string& clip) const {
  auto it = playsByClip_.find(clip);
  return it == playsByClip_.end() ? 0 : it->second;
}

float AudioSource::audibleVolume() const {
  if (mute_ || !isPlaying()) return 0.f;
  return volume_ * AudioListener::volume(world());
}

// play() refuses an inactive source, so this hook relies on the source already counting as
// active-and-enabled when it runs.
void AudioSource::enabled() {
  if (playOnAwake_) play();
}

void AudioSource::disabled() { stop(); }

void AudioSource::frame() {
  if (!playing_ || paused_) return;
  const Time& t = world().time();
  if (t.frameCount == startFrame_) return;
  if (!ignoreListenerPause_ && AudioListener::pause(world())) return;
  elapsed_ += static_cast<double>(t.frameTime) * std::fabs(pitch_);
  if (elapsed_ + kTimeSlack < clipLength_) return;
  if (loop_) {
    // Keeps the overshoot: 2.5 s into a 2 s clip becomes 0.5. Stopping just short of the end
    // within the slack would give a negative time, hence the floor at 0. A zero length is skipped
    // because fmod by zero is NaN, and the source stays playing.
    if (clipLength_ > 0)
      elapsed_ = std::max(0.0, std::fmod(elapsed_ + kTimeSlack, static_cast<double>(clipLength_)) - kTimeSlack);
  } else {
    stop();
  }
}

// --- operations

SceneLook& SceneLook::of(World& world) { return world.service<SceneLook>(); }

void registerPresentationOperations(OperationRegistry& r) {
  r.add<AudioSource>("play", &AudioSource::play);
  r.add<AudioSource>("stop", &AudioSource::stop);
  r.add<AudioSource>("pause", &AudioSource::pause);
  r.add<AudioSource>("unPause", &AudioSource::unPause);
  r.add<AudioSource>("playOneShot", &AudioSource::playOneShot);
}

}  // namespace cd
