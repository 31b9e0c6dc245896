// The UI the game logic drives, headless: nothing is drawn, but every element keeps its full state
// and behaves as a touch on it would (a tap is `Button::click()`, a drag is `beginDrag/drag/endDrag`).
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

class World;

// An ordered list of listeners: code-added callbacks and bindings set up by a scene ("on click run
// operation X of component Y"). Everything runs in the order it was added. A binding whose target
// has been destroyed is skipped.
template <class... A>
class UiEvent {
 public:
  using Listener = std::function<void(A...)>;

  // Takes a callable of the event's arguments, or of none when a listener does not need them.
  template <class F>
  void addListener(F&& f) {
    if constexpr (std::is_invocable_v<F&, A...>) {
      entries_.push_back(Entry{Listener(std::forward<F>(f)), {}, {}, {}});
    } else {
      static_assert(std::is_invocable_v<F&>, "a listener takes the event's arguments or none");
      entries_.push_back(Entry{Listener([g = std::forward<F>(f)](A...) mutable { g(); }), {}, {}, {}});
    }
  }
  // Removes the callbacks added by code; scene bindings stay, as they are part of the scene.
  void removeAllListeners() {
    std::erase_if(entries_, [](const Entry& e) { return static_cast<bool>(e.fn); });
  }
  void bind(Ref<Component> target, std::string operation, std::vector<OpArg> args = {}) {
    entries_.push_back(Entry{{}, target, std::move(operation), std::move(args)});
  }
  std::size_t size() const { return entries_.size(); }
  // The scene bindings, in the order bound: `f(target, operation, args)` for each.
  template <class F>
  void forEachBinding(F&& f) const {
    for (const Entry& e : entries_)
      if (!e.fn) f(e.target, e.operation, e.args);
  }

  // Runs a snapshot, so listeners that add or remove listeners affect the next run only.
  void invoke(A... a) const;

 private:
  struct Entry {
    Listener fn;
    Ref<Component> target;
    std::string operation;
    std::vector<OpArg> args;
  };
  std::vector<Entry> entries_;
};

// Runs a scene binding: the operation of its target, through the target's world.
bool runBinding(Component& target, const std::string& operation, const std::vector<OpArg>& args);

template <class... A>
void UiEvent<A...>::invoke(A... a) const {
  std::vector<Entry> snapshot = entries_;
  for (const Entry& e : snapshot) {
    if (e.fn) {
      e.fn(a...);
    } else if (Component* t = e.target.get()) {
      runBinding(*t, e.operation, e.args);
    }
  }
}

// Screen positions in pixels, origin bottom-left.
struct PointerEventData {
  Vector2 position;
  Vector2 delta;          // movement since the previous event of this drag
  Vector2 pressPosition;  // where the pointer went down
};

using PointerEvent = UiEvent<const PointerEventData&>;

// Base of UI elements that take pointer input. The pointer calls arrive from outside (tests, the play
// command, an on-screen control); an element that is not active-and-enabled, or that refuses input
// (`acceptsPointer`), ignores them and the call returns false. Subclasses react in the handle* hooks,
// which run before the listeners. Drag and end-drag only reach an element whose drag began, and
// pointer-up only one that is pressed. Deactivation drops the press and the drag without events;
// a subclass that overrides disabled must call this one's.
class UIBehaviour : public Component {
  CD_COMPONENT(UIBehaviour)
 public:
  bool pointerDown(const PointerEventData& data = {});
  bool pointerUp(const PointerEventData& data = {});
  bool beginDrag(const PointerEventData& data);
  bool drag(const PointerEventData& data);
  bool endDrag(const PointerEventData& data);

  bool isPressed() const { return pressed_; }
  bool isDragging() const { return dragging_; }

  PointerEvent& onPointerDown() { return pointerDown_; }
  PointerEvent& onPointerUp() { return pointerUp_; }
  PointerEvent& onBeginDrag() { return beginDrag_; }
  PointerEvent& onDrag() { return drag_; }
  PointerEvent& onEndDrag() { return endDrag_; }

 protected:
  virtual bool acceptsPointer() const { return true; }
  virtual void handlePointerDown(const PointerEventData&) {}
  virtual void handlePointerUp(const PointerEventData&) {}
  virtual void handleBeginDrag(const PointerEventData&) {}
  virtual void handleDrag(const PointerEventData&) {}
  virtual void handleEndDrag(const PointerEventData&) {}
  void disabled() override;

 private:
  bool takesInput() const { return activeAndEnabled() && acceptsPointer(); }

  bool pressed_ = false;
  bool dragging_ = false;
  PointerEvent pointerDown_, pointerUp_, beginDrag_, drag_, endDrag_;
};

class Button : public UIBehaviour {
  CD_COMPONENT(Button)
 public:
  UiEvent<>& onClick() { return onClick_; }
  bool interactable() const { return interactable_; }
  void setInteractable(bool v) { interactable_ = v; }

  // A tap: runs the click listeners if the button is active-and-enabled and interactable; returns
  // whether it did. Pointer down/up do not imply a click.
  bool click();

 protected:
  bool acceptsPointer() const override { return interactable_; }

 private:
  UiEvent<> onClick_;
  bool interactable_ = true;
};

class Text : public Component {
  CD_COMPONENT(Text)
 public:
  const std::string& text() const { return text_; }
  void setText(std::string t) { text_ = std::move(t); }
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  int fontSize() const { return fontSize_; }
  void setFontSize(int s) { fontSize_ = s; }

 private:
  std::string text_;
  Color color_ = Color::black();
  int fontSize_ = 14;
};

class Image : public Component {
  CD_COMPONENT(Image)
 public:
  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1; NaN (a ratio of two zeros) reads as empty.
  void setFillAmount(float v) { fillAmount_ = std::isnan(v) ? 0.f : clamp01(v); }
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  // The picture shown, by name.
  const std::string& sprite() const { return sprite_; }
  void setSprite(std::string s) { sprite_ = std::move(s); }

 private:
  float fillAmount_ = 1.f;
  Color color_ = Color::white();
  std::string sprite_;
};

// The screen of a world, in pixels.
struct Screen {
  int width = 1920;
  int height = 1080;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const Rect&) const = default;
};

// A UI element's box. Its size is the part of the parent box between the anchors plus `sizeDelta`;
// the parent box is the nearest ancestor's UiRect, or the screen for a top-level element.
// With the anchors together (the default) the size is `sizeDelta` itself.
class UiRect : public Component {
  CD_COMPONENT(UiRect)
 public:
  Vector2 sizeDelta() const { return sizeDelta_; }
  void setSizeDelta(Vector2 v) { sizeDelta_ = v; }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  void setAnchoredPosition(Vector2 v) { anchoredPosition_ = v; }
  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  void setAnchors(Vector2 min, Vector2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
  }
  Vector2 pivot() const { return pivot_; }
  void setPivot(Vector2 p) { pivot_ = p; }

  // The box in the element's own space: its corner relative to the pivot, and its size.
  Rect rect() const;

 private:
  Vector2 sizeDelta_{100, 100};
  Vector2 anchoredPosition_;
  Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
};

// A named clip player with animator-style parameters. There is no state machine: game code plays
// clips by name and sets parameters, and reads back what it set. A clip plays for its length of
// game time (times `speed`), so it freezes at time scale 0; a looping clip plays until stopped.
// Triggers stay set until reset, unless a clip is started by the trigger (`playOnTrigger`), which
// takes it. A clip may carry events: operations run when the playing clip reaches their time.
class Animation : public Component {
  CD_COMPONENT(Animation)
 public:
  // The first clip added is the default one.
  void addClip(const std::string& name, float lengthSeconds, bool loop = false);
  bool hasClip(const std::string& name) const { return clips_.count(name) != 0; }
  void setDefaultClip(const std::string& name);
  const std::string& defaultClip() const { return defaultClip_; }
  // Plays the default clip when enabled.
  bool playAutomatically() const { return playAutomatically_; }
  void setPlayAutomatically(bool v) { playAutomatically_ = v; }

  // Starts a clip from its beginning. An unknown clip, or none at all, writes a warning and plays
  // nothing (what was playing goes on). On an element that is not active-and-enabled nothing plays.
  void play();
  void play(const std::string& clip);
  void stop();
  bool isPlaying() const { return playing_; }
  bool isPlaying(const std::string& clip) const { return playing_ && current_ == clip; }
  // The clip last played, playing or not; empty before any.
  const std::string& currentClip() const { return current_; }
  // Seconds into the current clip (wrapped for a looping one).
  float clipTime() const { return static_cast<float>(elapsed_); }
  float speed() const { return speed_; }
  void setSpeed(float s) { speed_ = s; }

  void setBool(const std::string& name, bool v) { bools_[name] = v; }
  bool getBool(const std::string& name) const { return read(bools_, name, false); }
  void setInt(const std::string& name, int v) { ints_[name] = v; }
  int getInt(const std::string& name) const { return read(ints_, name, 0); }
  void setFloat(const std::string& name, float v) { floats_[name] = v; }
  float getFloat(const std::string& name) const { return read(floats_, name, 0.f); }
  void setTrigger(const std::string& name);
  void resetTrigger(const std::string& name) { triggers_[name] = false; }
  // Setting `trigger` from now on plays `clip` from its beginning and takes the trigger.
  void playOnTrigger(const std::string& trigger, const std::string& clip);
  // Runs `operation` of `target` when `clip`, playing, reaches `time` seconds (an event at 0 runs
  // on the first frame the clip plays). Events of a clip cut short do not run.
  void addEvent(const std::string& clip, float time, Ref<Component> target, std::string operation);
  bool getTrigger(const std::string& name) const { return read(triggers_, name, false); }

 protected:
  void enabled() override;
  void disabled() override;
  void frame() override;

 private:
  struct Clip {
    float length;
    bool loop;
  };
  struct ClipEvent {
    std::string clip;
    float time;
    Ref<Component> target;
    std::string operation;
  };
  // Runs the events of the current clip whose time lies in (from, to].
  void runEvents(double from, double to);
  template <class V>
  static V read(const std::map<std::string, V, std::less<>>& m, const std::string& k, V fallback) {
    auto it = m.find(k);
    return it == m.end() ? fallback : it->second;
  }

  std::map<std::string, Clip, std::less<>> clips_;
  std::string defaultClip_;
  std::string current_;
  bool playing_ = false;
  bool playAutomatically_ = false;
  double elapsed_ = 0;
  uint64_t startFrame_ = 0;  // the frame of play(), which does not count towards the clip
  float speed_ = 1.f;
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, bool, std::less<>> triggers_;
  std::map<std::string, std::string, std::less<>> triggerClips_;
  std::vector<ClipEvent> events_;
  bool eventsAtStart_ = false;  // the current clip's events at 0 are still to run
};

// Marks the root of a UI tree.
class Canvas : public Component {
  CD_COMPONENT(Canvas)
 public:
  int sortingOrder() const { return sortingOrder_; }
  void setSortingOrder(int o) { sortingOrder_ = o; }

 private:
  int sortingOrder_ = 0;
};

// Registers the UI operations a scene may bind to a button or call by name:
// Animation.play / playClip / stop / setTrigger / resetTrigger / setBool / setInt /
// setFloat, Text.setText, Image.setFillAmount.
void registerUiOperations(OperationRegistry& registry);

}  // namespace cd
