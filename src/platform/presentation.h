// Cameras and sound, headless: nothing is rendered or heard, but the state the game logic sets and
// reads (what plays, for how long, at what volume; which camera is the main one) is all there.
#pragma once

#include <array>
#include <map>
#include <string>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

class World;

class Camera : public Component {
  CD_COMPONENT(Camera)
 public:
  static constexpr std::size_t kLayers = 32;

  // The first active-and-enabled camera tagged "MainCamera", in creation order; null when none.
  static Camera* main(const World& world);

  float fieldOfView() const { return fieldOfView_; }
  void setFieldOfView(float degrees) { fieldOfView_ = degrees; }
  float nearClipPlane() const { return nearClipPlane_; }
  void setNearClipPlane(float d) { nearClipPlane_ = d; }
  float farClipPlane() const { return farClipPlane_; }
  void setFarClipPlane(float d) { farClipPlane_ = d; }
  // Draw distance per layer; 0 means the far plane.
  const std::array<float, kLayers>& layerCullDistances() const { return layerCullDistances_; }
  void setLayerCullDistances(const std::array<float, kLayers>& d) { layerCullDistances_ = d; }
  // How far objects on `layer` are drawn; the far plane for a layer out of range.
  float cullDistance(int layer) const;
  // Bit per layer drawn.
  uint32_t cullingMask() const { return cullingMask_; }
  void setCullingMask(uint32_t m) { cullingMask_ = m; }

 protected:
  void created() override;

 private:
  float fieldOfView_ = 60.f;
  float nearClipPlane_ = 0.3f;
  float farClipPlane_ = 1000.f;
  std::array<float, kLayers> layerCullDistances_{};
  uint32_t cullingMask_ = 0xffffffffu;
};

// What draws an object: a box of `size` around the object's position (plus `center`), with a
// material by name. Nothing is drawn, but whether a camera would see it can be asked.
class Renderer : public Component {
  CD_COMPONENT(Renderer)
 public:
  Vector3 size = Vector3::one();
  Vector3 center;
  std::string material;

  // Seen by some active camera: the renderer is enabled on an active object, its layer is in the
  // camera's culling mask, within that layer's draw distance, and its box reaches into the view
  // (field of view upright, the screen's width to its height across).
  bool isVisible() const;
  bool isVisibleFrom(const Camera& camera) const;
};

// Lengths of the world's sound clips, by name, for sources that are given a clip by name only.
class AudioClips {
 public:
  void add(const std::string& name, float lengthSeconds) { lengths_[name] = std::max(0.f, lengthSeconds); }
  bool has(const std::string& name) const { return lengths_.count(name) != 0; }
  // 0 for a clip never added.
  float length(const std::string& name) const;

 private:
  std::map<std::string, float, std::less<>> lengths_;
};

// Global volume and pause of a world's sound.
struct AudioListenerState {
  float volume = 1.f;
  bool paused = false;
};

// The ear of the scene. The global volume and pause live per world, not on the component.
class AudioListener : public Component {
  CD_COMPONENT(AudioListener)
 public:
  static float volume(World& world);
  static void setVolume(World& world, float v);  // clamped to 0..1
  static bool pause(World& world);
  static void setPause(World& world, bool paused);
};

// A sound player. A clip plays for its length of game time (times |pitch|), so it freezes at time
// scale 0 and while the listener is paused; a clip of length 0 ends in the next frame; a looping clip
// plays until stopped. Disabling the source stops it. One-shots are fire-and-forget: they are
// counted but do not make the source playing.
class AudioSource : public Component {
  CD_COMPONENT(AudioSource)
 public:
  const std::string& clip() const { return clip_; }
  // Sets the clip with the length the world's AudioClips table gives it.
  void setClip(const std::string& name);
  void setClip(const std::string& name, float lengthSeconds);
  float clipLength() const { return clipLength_; }

  // Starts the clip from its beginning. Without a clip nothing plays; on a source that is not
  // active-and-enabled a warning is written and nothing plays.
  void play();
  void stop();
  void pause();
  void unPause();
  void playOneShot(const std::string& clip);
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return playing_ && paused_; }
  // Seconds into the clip.
  float time() const { return static_cast<float>(elapsed_); }

  // Plays started with play() or playOneShot(), in all and of one clip.
  int playCount() const { return playCount_; }
  int playCount(const std::string& clip) const;
  // The clip of the last play or one-shot; empty before any.
  const std::string& lastPlayed() const { return lastPlayed_; }

  float volume() const { return volume_; }
  void setVolume(float v) { volume_ = clamp01(v); }
  bool mute() const { return mute_; }
  void setMute(bool m) { mute_ = m; }
  bool loop() const { return loop_; }
  void setLoop(bool l) { loop_ = l; }
  float pitch() const { return pitch_; }
  void setPitch(float p) { pitch_ = p; }
  // Plays each time the source becomes active-and-enabled.
  bool playOnAwake() const { return playOnAwake_; }
  void setPlayOnAwake(bool v) { playOnAwake_ = v; }
  // Keeps playing while the listener is paused.
  bool ignoreListenerPause() const { return ignoreListenerPause_; }
  void setIgnoreListenerPause(bool v) { ignoreListenerPause_ = v; }
  // What would reach the ear: 0 when muted or silent, else own volume times the listener's.
  float audibleVolume() const;

 protected:
  void enabled() override;
  void disabled() override;
  void frame() override;

 private:
  void countPlay(const std::string& clip);

  std::string clip_;
  float clipLength_ = 0.f;
  bool playing_ = false;
  bool paused_ = false;
  double elapsed_ = 0;
  uint64_t startFrame_ = 0;  // the frame of play(), which does not count towards the clip
  float volume_ = 1.f;
  float pitch_ = 1.f;
  bool mute_ = false;
  bool loop_ = false;
  bool playOnAwake_ = false;
  bool ignoreListenerPause_ = false;
  int playCount_ = 0;
  std::map<std::string, int, std::less<>> playsByClip_;
  std::string lastPlayed_;
};

// A flat picture in the scene (a sprite, by name) and the order it is drawn in among others.
class SpriteRenderer : public Component {
  CD_COMPONENT(SpriteRenderer)
 public:
  const std::string& sprite() const { return sprite_; }
  void setSprite(std::string s) { sprite_ = std::move(s); }
  int sortingOrder() const { return sortingOrder_; }
  void setSortingOrder(int o) { sortingOrder_ = o; }

 private:
  std::string sprite_;
  int sortingOrder_ = 0;
};

// How the scene is lit and what fills the background: the sky material, by name. One per world,
// as the engine keeps one for the scene on show.
struct SceneLook {
  std::string skybox;
  static SceneLook& of(World& world);
};

// Registers the sound operations a scene may bind to a button or call by name:
// AudioSource.play / stop / pause / unPause / playOneShot.
void registerPresentationOperations(OperationRegistry& registry);

}  // namespace cd
