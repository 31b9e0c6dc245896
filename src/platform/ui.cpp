/*
 * Implements how headless UI elements react to input and to passing frames. Pointer calls go
 * through a state check, then the element's own hook, then its listeners, and the press and drag
 * flags link a start call to its later calls. Box sizes are worked out on demand up the parent
 * chain. A clip player adds frame time in `frame()`, runs the events it passes and wraps or stops
 * at the end.
 */
#include "platform/ui.h"

#include <cmath>

#include "platform/world.h"

namespace cd {

// Both UiEvent::invoke and Animation::runEvents reach operations through here, and both ignore the
// result.
bool runBinding(Component& target, const std::string& operation, const std::vector<OpArg>& args) {
  return target.world().callOperation(target, operation, args);
}

// --- UIBehaviour

bool UIBehaviour::pointerDown(const PointerEventData& data) {
  if (!takesInput()) return false;
  // Set before the hook and the listeners run, so they already see the element as pressed. The
  // other start and end calls update their flags in the same order.
  pressed_ = true;
  handlePointerDown(data);
  pointerDown_.invoke(data);
  return true;
}

bool UIBehaviour::pointerUp(const PointerEventData& data) {
  // A press taken while the element accepted input is released even if it no longer does.
  if (!pressed_ || !activeAndEnabled()) return false;
  pressed_ = false;
  handlePointerUp(data);
  pointerUp_.invoke(data);
  return true;
}

bool UIBehaviour::beginDrag(const PointerEventData& data) {
  if (!takesInput()) return false;
  dragging_ = true;
  handleBeginDrag(data);
  beginDrag_.invoke(data);
  return true;
}

bool UIBehaviour::drag(const PointerEventData& data) {
  // Asks only for active-and-enabled, not `acceptsPointer`, so a drag that has begun goes on after
  // the element starts refusing input.
  if (!dragging_ || !activeAndEnabled()) return false;
  handleDrag(data);
  drag_.invoke(data);
  return true;
}

bool UIBehaviour::endDrag(const PointerEventData& data) {
  if (!dragging_ || !activeAndEnabled()) return false;
  dragging_ = false;
  handleEndDrag(data);
  endDrag_.invoke(data);
  return true;
}

void UIBehaviour::disabled() {
  pressed_ = false;
  dragging_ = false;
}

// --- Button

bool Button::click() {
  if (!activeAndEnabled() || !interactable_) return false;
  onClick_.invoke();
  return true;
}

// --- UiRect

Rect UiRect::rect() const {
  Vector2 parentSize;
  const UiRect* parentRect = nullptr;
  for (const SceneObject* o = sceneObject().parent(); o && !parentRect; o = o->parent())
    parentRect = o->component<UiRect>();
  if (parentRect) {
    // Recurses up to the topmost UiRect, which uses the screen. Nothing is cached, so a change to
    // an ancestor shows in the next call.
    Rect r = parentRect->rect();
    parentSize = {r.width, r.height};
  } else {
    const Screen& s = world().service<Screen>();
    parentSize = {static_cast<float>(s.width), static_cast<float>(s.height)};
  }
  // With a parent 1920 wide, anchors at 0 and 1 and a `sizeDelta` of -20, the width is 1900; a
  // pivot of 0.5 then puts the left edge at -950.
  float w = (anchorMax_.x - anchorMin_.x) * parentSize.x + sizeDelta_.x;
  float h = (anchorMax_.y - anchorMin_.y) * parentSize.y + sizeDelta_.y;
  return {-pivot_.x * w, -pivot_.y * h, w, h};
}

// --- Animation

namespace {
// Slack for sums of frame times that should land exactly on a clip's length.
constexpr double kTimeSlack = 1e-6;
}  // namespace

void Animation::addClip(const std::string& name, float lengthSeconds, bool loop) {
  // Adding a name again replaces its clip. A negative length becomes 0.
  clips_[name] = Clip{std::max(0.f, lengthSeconds), loop};
  if (defaultClip_.empty()) defaultClip_ = name;
}

void Animation::setDefaultClip(const std::string& name) {
  if (!hasClip(name)) {
    world().log().warning("Animation on '" + sceneObject().name() + "': no clip named '" + name + "'");
    return;
  }
  defaultClip_ = name;
}

void Animation::play() {
  if (defaultClip_.empty()) {
    world().log().warning("Animation on '" + sceneObject().name() + "' has no clip to play");
    return;
  }
  play(defaultClip_);
}

void Animation::play(const std::string& clip) {
  if (!hasClip(clip)) {
    world().log().warning("Animation on '" + sceneObject().name() + "': no clip named '" + clip + "'");
    return;
  }
  if (!activeAndEnabled()) return;
  current_ = clip;
  playing_ = true;
  elapsed_ = 0;
  startFrame_ = world().time().frameCount;
  // Besides letting events at 0 run, this flag tells `runEvents` and `frame` that an event has
  // started a clip, even the same one again.
  eventsAtStart_ = true;
}

void Animation::setTrigger(const std::string& name) {
  auto it = triggerClips_.find(name);
  if (it == triggerClips_.end()) {
    triggers_[name] = true;
    return;
  }
  // The trigger is taken even if `play` then refuses to start the clip.
  triggers_[name] = false;
  play(it->second);
}

void Animation::playOnTrigger(const std::string& trigger, const std::string& clip) { triggerClips_[trigger] = clip; }

void Animation::addEvent(const std::string& clip, float time, Ref<Component> target, std::string operation) {
  events_.push_back({clip, std::max(0.f, time), target, std::move(operation)});
}

void Animation::runEvents(double from, double to) {
  // A snapshot: an event may play another clip or add events.
  std::string clip = current_;
  std::vector<ClipEvent> due;
  // Events due together run in the order they were added, not by time.
  for (const ClipEvent& e : events_)
    if (e.clip == clip && e.time > from && e.time <= to + kTimeSlack) due.push_back(e);
  for (const ClipEvent& e : due) {
    if (current_ != clip || !playing_ || eventsAtStart_) break;  // cut short by an earlier event
    if (Component* t = e.target.get()) runBinding(*t, e.operation, {});
  }
}

void Animation::stop() { playing_ = false; }

void Animation::enabled() {
  if (playAutomatically_ && !defaultClip_.empty()) play(defaultClip_);
}

void Animation::disabled() { stop(); }

void Animation::frame() {
  if (!playing_) return;
  const Time& t = world().time();
  if (t.frameCount == startFrame_) return;
  // `play` accepts only known names, so the lookup succeeds. A copy keeps the length steady if an
  // event replaces the clip.
  const Clip clip = clips_.at(current_);
  // Events at 0 need a lower bound below 0, because the range leaves out its start.
  double before = eventsAtStart_ ? -1.0 : elapsed_;
  eventsAtStart_ = false;
  // A negative speed plays forwards at the same rate.
  elapsed_ += static_cast<double>(t.frameTime) * std::fabs(speed_);
  double reached = clip.loop ? elapsed_ : std::min(elapsed_, static_cast<double>(clip.length));
  if (!events_.empty()) {
    if (clip.loop && clip.length > 0 && reached + kTimeSlack >= clip.length) {
      runEvents(before, clip.length);  // the end of this round, then the start of the next
      // For a clip of length 1 going from 0.9 to 1.2, the first call covers 0.9 to 1 and this one
      // the start up to 0.2.
      if (playing_ && !eventsAtStart_) runEvents(-1.0, std::fmod(reached + kTimeSlack, clip.length) - kTimeSlack);
    } else {
      runEvents(before, reached);
    }
    // Going on would apply this frame's end-of-clip step to a clip that has just been restarted or
    // stopped.
    if (!playing_ || eventsAtStart_) return;  // an event played or stopped a clip
  }
  if (elapsed_ + kTimeSlack < clip.length) return;
  if (clip.loop && clip.length > 0) {
    // A sum just short of the end, such as 0.9999995 of 1, counts as the end and wraps slightly
    // below 0, which `max` lifts to 0. A looping clip of length 0 skips this branch, as `fmod`
    // needs a non-zero divisor, and simply keeps playing.
    elapsed_ = std::max(0.0, std::fmod(elapsed_ + kTimeSlack, static_cast<double>(clip.length)) - kTimeSlack);
  } else if (!clip.loop) {
    elapsed_ = clip.length;
    playing_ = false;
  }
}

// --- operations

void registerUiOperations(OperationRegistry& r) {
  // The casts choose between the two overloads of `play`.
  r.add<Animation>("play", static_cast<void (Animation::*)()>(&Animation::play));
  r.add<Animation>("playClip", static_cast<void (Animation::*)(const std::string&)>(&Animation::play));
  r.add<Animation>("stop", &Animation::stop);
  r.add<Animation>("setTrigger", &Animation::setTrigger);
  r.add<Animation>("resetTrigger", &Animation::resetTrigger);
  r.add<Animation>("setBool", &Animation::setBool);
  r.add<Animation>("setInt", &Animation::setInt);
  r.add<Animation>("setFloat", &Animation::setFloat);
  r.add<Text>("setText", &Text::setText);
  r.add<Image>("setFillAmount", &Image::setFillAmount);
}

}  // namespace cd
