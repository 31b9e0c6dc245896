// Tweening, headless: values of scene objects and UI elements eased from where they are to a
// target over time. Tweens belong to their world (`Tweens::of(world)`), which drives them once per
// frame from a hidden, persistent driver object made on first use (and made again by the next tween
// if something destroys it). A tween holds a handle to its target and ends silently (no
// completion call) once the target is destroyed.
//
// A tween made during a frame first moves in the next frame. The start value is read when the
// delay has run out, so a tween started after a delay eases from wherever the target is by then.
//
//   Tweens& tw = Tweens::of(world);
//   tw.scale(label.transform(), 1.2f, 0.2f).setEase(Ease::OutBack);
//   tw.fade(text, 0.f, 1.f).setDelay(1.f).onComplete([&] { text.sceneObject().setActive(false); });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

class World;
class Image;
class Text;

// The standard easing curves. Every curve goes from 0 at t = 0 to 1 at t = 1; the back and elastic
// curves overshoot in between.
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

// The eased fraction at `t`, clamped to [0, 1] first.
float evaluateEase(Ease e, float t);
std::string_view toString(Ease e);
// "OutBack", "InOutQuad", ...; empty for an unknown name.
std::optional<Ease> parseEase(std::string_view name);

// Restart: every loop runs from the start value to the target. Yoyo: every second loop runs back.
enum class LoopType { Restart, Yoyo };

class Tweens;
struct TweenEntry;  // a tween's state, inside its Tweens

// A handle to one tween. Once the tween has ended (completed or killed) the handle is stale: the
// setters do nothing and `active()` is false.
class Tween {
 public:
  Tween() = default;

  Tween& setEase(Ease e);
  // Seconds before the tween starts, on the tween's own clock.
  Tween& setDelay(float seconds);
  // Runs on real time, so it moves while the game is paused or slowed.
  Tween& setIgnoreTimeScale(bool ignore = true);
  // `count` loops in all; -1 loops for ever (and never completes).
  Tween& setLoops(int count, LoopType type = LoopType::Restart);
  Tween& setId(std::string id);
  // Also ends silently when `o` is destroyed (for tweens of a plain number).
  Tween& setLink(SceneObject& o);
  // Runs once, after the final value has been written. Not run for a killed tween.
  Tween& onComplete(std::function<void()> fn);

  Tween& pause();
  Tween& play();
  // Ends the tween where it is, or, with `complete`, at its final value with the completion call.
  void kill(bool complete = false);
  void complete() { kill(true); }

  bool active() const;
  bool isPlaying() const;  // active, not paused
  // Seconds of the tween's own clock that have run, delay included.
  float elapsed() const;
  float duration() const;
  const std::string& id() const;
  explicit operator bool() const { return active(); }

 private:
  friend class Tweens;
  Tween(Tweens* owner, uint64_t serial) : owner_(owner), serial_(serial) {}
  TweenEntry* state() const;

  Tweens* owner_ = nullptr;
  uint64_t serial_ = 0;
};

class Tweens {
 public:
  explicit Tweens(World& world);
  ~Tweens();
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  static Tweens& of(World& world);

  // --- scene objects (through their transform)
  Tween move(Transform& t, Vector3 to, float duration);
  Tween moveLocal(Transform& t, Vector3 to, float duration);
  Tween moveLocalX(Transform& t, float to, float duration);
  Tween moveLocalY(Transform& t, float to, float duration);
  Tween moveLocalZ(Transform& t, float to, float duration);
  Tween scale(Transform& t, Vector3 to, float duration);
  Tween scale(Transform& t, float uniform, float duration);
  // To a rotation given as Euler angles (degrees), the short way round.
  Tween rotate(Transform& t, Vector3 eulerTo, float duration);
  Tween rotateLocal(Transform& t, Vector3 eulerTo, float duration);

  // --- UI
  Tween fillAmount(Image& image, float to, float duration);
  Tween color(Image& image, Color to, float duration);
  Tween fade(Image& image, float alpha, float duration);
  Tween color(Text& label, Color to, float duration);
  Tween fade(Text& label, float alpha, float duration);
  // Reveals `to` a character at a time over the label's old text. With `richText`, markup tags
  // ("<color=red>", "</b>") appear whole and take no time.
  Tween text(Text& label, std::string to, float duration, bool richText = true);
  // Counts the label up (or down) through the whole numbers from `from` to `to`.
  Tween count(Text& label, int from, int to, float duration);

  // --- a number: `onValue` gets the eased value on every frame the tween moves
  Tween value(float from, float to, float duration, std::function<void(float)> onValue);

  // --- by id and by target; each returns how many tweens it affected
  // Resumes the paused tweens with this id and plays every active tween animation with it.
  int play(std::string_view id);
  int pause(std::string_view id);
  int kill(std::string_view id, bool complete = false);
  // Tweens of this object or of any of its components.
  int kill(const SceneObject& target, bool complete = false);
  int kill(const Component& target, bool complete = false);
  void killAll();

  std::size_t activeCount() const;
  std::size_t activeCount(std::string_view id) const;
  bool isTweening(const SceneObject& target) const;

  // Moves every tween by one frame; the driver object calls it.
  void tick();

 private:
  friend class Tween;
  using Entry = TweenEntry;
  using Begin = std::function<bool()>;
  using Apply = std::function<bool(float)>;

  Tween add(Ref<Handled> target, float duration, Begin begin, Apply apply);
  Entry* find(uint64_t serial) const;
  void advance(Entry& e, float dt);
  void finish(Entry& e, bool runCallback);
  bool targets(const Entry& e, const SceneObject& o) const;
  void ensureDriver();
  void prune();

  World& world_;
  Ref<SceneObject> driver_;
  std::vector<std::unique_ptr<Entry>> tweens_;  // creation order, so serials ascend
  uint64_t nextSerial_ = 1;
  int busy_ = 0;  // passes over the list under way; the list is pruned only outside them
};

// The per-frame driver; lives on a hidden persistent object.
class TweenDriver : public Component {
  CD_COMPONENT(TweenDriver)
 protected:
  void frame() override;
};

// An animation set up in the scene and played by id: a tween of its own object's transform or of
// the image or label on its object, always from the pose the object had when the component was
// created.
class TweenAnimation : public Component {
  CD_COMPONENT(TweenAnimation)
 public:
  enum class Kind { Move, LocalMove, Scale, Rotate, LocalRotate, Fade, Color, Fill };

  // Set in the scene.
  std::string animationId;
  Kind kind = Kind::Scale;
  Vector3 endVector = Vector3::one();  // Move, LocalMove, Scale, Rotate, LocalRotate (Euler degrees)
  float endValue = 1.f;                // Fade (alpha), Fill
  Color endColor = Color::white();     // Color
  float duration = 1.f;
  float delay = 0.f;
  Ease ease = Ease::OutQuad;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool ignoreTimeScale = false;
  bool autoPlay = false;  // plays each time the component is enabled

  // Puts the object back at its start pose and plays the animation from there.
  void play();
  // Plays the animations with this id on this component's object.
  void playById(const std::string& id);
  // Ends the animation where it is.
  void stop();
  bool isPlaying() const { return tween_.active(); }
  // Runs each time the animation completes.
  std::function<void()> onComplete;

 protected:
  void created() override;
  void enabled() override;

 private:
  void restorePose();

  Tween tween_;
  Vector3 startPosition_, startLocalPosition_, startScale_;
  Quaternion startRotation_, startLocalRotation_;
  Color startColor_;
  float startFill_ = 1.f;
};

// TweenAnimation.play / playById(text) / stop.
void registerTweenOperations(OperationRegistry& registry);

}  // namespace cd
