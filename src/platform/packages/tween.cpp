/*
 * Changes values over time. Each factory builds a pair of functions, one reading the start value
 * and one writing the value at an eased fraction, and add() stores them in an entry that Tween
 * handles find by serial number. A driver object calls tick() every frame, which advances the
 * entries through delay, loops and completion. Ended entries are only marked dead, and are erased
 * when no pass over the list is running. TweenAnimation is a component on top of this that replays
 * one configured tween from the pose it recorded at creation.
 */
#include "platform/packages/tween.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

// --- easing

namespace {

// Four parabolas that meet at 1 where one bounce ends and the next begins. The first reaches 1 at
// t = 1/2.75, about 0.364; the last ends at 0.015625 + 0.984375 = 1.
float outBounce(float t) {
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  if (t < 1.f / d1) return n1 * t * t;
  if (t < 2.f / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

// Read in both directions by toString() and parseEase(). The size has to match the list: a count
// that is too high would leave entries with empty names.
constexpr std::array<std::pair<Ease, std::string_view>, 31> kEaseNames{{
    {Ease::Linear, "Linear"},       {Ease::InSine, "InSine"},         {Ease::OutSine, "OutSine"},
    {Ease::InOutSine, "InOutSine"}, {Ease::InQuad, "InQuad"},         {Ease::OutQuad, "OutQuad"},
    {Ease::InOutQuad, "InOutQuad"}, {Ease::InCubic, "InCubic"},       {Ease::OutCubic, "OutCubic"},
    {Ease::InOutCubic, "InOutCubic"}, {Ease::InQuart, "InQuart"},     {Ease::OutQuart, "OutQuart"},
    {Ease::InOutQuart, "InOutQuart"}, {Ease::InQuint, "InQuint"},     {Ease::OutQuint, "OutQuint"},
    {Ease::InOutQuint, "InOutQuint"}, {Ease::InExpo, "InExpo"},       {Ease::OutExpo, "OutExpo"},
    {Ease::InOutExpo, "InOutExpo"}, {Ease::InCirc, "InCirc"},         {Ease::OutCirc, "OutCirc"},
    {Ease::InOutCirc, "InOutCirc"}, {Ease::InBack, "InBack"},         {Ease::OutBack, "OutBack"},
    {Ease::InOutBack, "InOutBack"}, {Ease::InElastic, "InElastic"},   {Ease::OutElastic, "OutElastic"},
    {Ease::InOutElastic, "InOutElastic"}, {Ease::InBounce, "InBounce"}, {Ease::OutBounce, "OutBounce"},
    {Ease::InOutBounce, "InOutBounce"},
}};

}  // namespace

// Clamps the input but not the result: back and elastic curves leave 0..1. InBack at 0.5 gives
// about 0.338 - 0.425 = -0.088.
float evaluateEase(Ease e, float t) {
  t = clamp01(t);
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.f;
  constexpr float c4 = 2.f * kPi / 3.f, c5 = 2.f * kPi / 4.5f;
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.f - std::cos(t * kPi / 2.f);
    case Ease::OutSine: return std::sin(t * kPi / 2.f);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1.f) / 2.f;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
    // The InOut forms join two half-size curves at t = 0.5. Here t = 0.75 gives 1 - 0.5 * 0.5 / 2
    // = 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - std::pow(-2.f * t + 2.f, 2.f) / 2.f;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1.f - std::pow(1.f - t, 3.f);
    case Ease::InOutCubic: return t < 0.5f ? 4.f * t * t * t : 1.f - std::pow(-2.f * t + 2.f, 3.f) / 2.f;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1.f - std::pow(1.f - t, 4.f);
    case Ease::InOutQuart: return t < 0.5f ? 8.f * std::pow(t, 4.f) : 1.f - std::pow(-2.f * t + 2.f, 4.f) / 2.f;
    case Ease::InQuint: return std::pow(t, 5.f);
    case Ease::OutQuint: return 1.f - std::pow(1.f - t, 5.f);
    case Ease::InOutQuint: return t < 0.5f ? 16.f * std::pow(t, 5.f) : 1.f - std::pow(-2.f * t + 2.f, 5.f) / 2.f;
    // The power alone would give 2^-10, about 0.001, at t = 0, so the end point is set exactly.
    // The other exponential and elastic cases pin their ends for the same reason.
    case Ease::InExpo: return t == 0.f ? 0.f : std::pow(2.f, 10.f * t - 10.f);
    case Ease::OutExpo: return t == 1.f ? 1.f : 1.f - std::pow(2.f, -10.f * t);
    case Ease::InOutExpo:
      if (t == 0.f || t == 1.f) return t;
      return t < 0.5f ? std::pow(2.f, 20.f * t - 10.f) / 2.f : (2.f - std::pow(2.f, -20.f * t + 10.f)) / 2.f;
    case Ease::InCirc: return 1.f - std::sqrt(1.f - t * t);
    case Ease::OutCirc: return std::sqrt(1.f - (t - 1.f) * (t - 1.f));
    case Ease::InOutCirc:
      return t < 0.5f ? (1.f - std::sqrt(1.f - 4.f * t * t)) / 2.f
                      : (std::sqrt(1.f - std::pow(-2.f * t + 2.f, 2.f)) + 1.f) / 2.f;
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: return 1.f + c3 * std::pow(t - 1.f, 3.f) + c1 * std::pow(t - 1.f, 2.f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2.f * t, 2.f) * ((c2 + 1.f) * 2.f * t - c2)) / 2.f
                      : (std::pow(2.f * t - 2.f, 2.f) * ((c2 + 1.f) * (2.f * t - 2.f) + c2) + 2.f) / 2.f;
    case Ease::InElastic:
      if (t == 0.f || t == 1.f) return t;
      return -std::pow(2.f, 10.f * t - 10.f) * std::sin((t * 10.f - 10.75f) * c4);
    case Ease::OutElastic:
      if (t == 0.f || t == 1.f) return t;
      return std::pow(2.f, -10.f * t) * std::sin((t * 10.f - 0.75f) * c4) + 1.f;
    case Ease::InOutElastic:
      if (t == 0.f || t == 1.f) return t;
      return t < 0.5f ? -(std::pow(2.f, 20.f * t - 10.f) * std::sin((20.f * t - 11.125f) * c5)) / 2.f
                      : (std::pow(2.f, -20.f * t + 10.f) * std::sin((20.f * t - 11.125f) * c5)) / 2.f + 1.f;
    // The ease-out bounce run backwards and turned upside down.
    case Ease::InBounce: return 1.f - outBounce(1.f - t);
    case Ease::OutBounce: return outBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1.f - outBounce(1.f - 2.f * t)) / 2.f : (1.f + outBounce(2.f * t - 1.f)) / 2.f;
  }
  return t;
}

std::string_view toString(Ease e) {
  for (const auto& [ease, name] : kEaseNames)
    if (ease == e) return name;
  // An Ease value that is not in the table is reported as "Linear".
  return "Linear";
}

// The match is exact, including case; an unknown name gives an empty result, so the caller chooses
// the fallback.
std::optional<Ease> parseEase(std::string_view name) {
  for (const auto& [ease, n] : kEaseNames)
    if (n == name) return ease;
  return std::nullopt;
}

// --- tween state

namespace {

constexpr double kTimeEpsilon = 1e-5;  // frame times are floats; 30 frames of 1/60 s must make 0.5 s

// Interpolations that follow the eased fraction past 0 and 1 (back and elastic overshoot).
Vector3 lerpUnclamped(Vector3 a, Vector3 b, float k) { return a + (b - a) * k; }
// Unlike vectors, each channel is held to 0..1, so a curve that overshoots cannot push a colour
// out of range.
Color lerpColor(Color a, Color b, float k) {
  return {clamp01(lerp(a.r, b.r, k)), clamp01(lerp(a.g, b.g, k)), clamp01(lerp(a.b, b.b, k)),
          clamp01(lerp(a.a, b.a, k))};
}
Quaternion slerpUnclamped(Quaternion a, Quaternion b, float k) {
  float d = Quaternion::dot(a, b);
  if (d < 0) {
    // A quaternion and its negative are the same rotation; flipping one makes the blend take the
    // shorter way round.
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations the sine below approaches zero and the division would break down,
  // so a normalised linear blend is used.
  if (d > 0.9995f)
    return Quaternion{lerp(a.x, b.x, k), lerp(a.y, b.y, k), lerp(a.z, b.z, k), lerp(a.w, b.w, k)}.normalized();
  float th = std::acos(std::min(d, 1.f)), s = std::sin(th);
  float wa = std::sin((1 - k) * th) / s, wb = std::sin(k * th) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// The visible units of a text: whole markup tags (zero width) and UTF-8 characters.
struct TextUnit {
  // A view into the split string, which has to outlive the unit and stay unchanged.
  std::string_view s;
  bool tag;
};
// Cuts the text into units without copying it. With rich text on, everything from '<' to the next
// '>' is one tag; a '<' that is never closed counts as an ordinary character.
std::vector<TextUnit> splitText(std::string_view text, bool richText) {
  std::vector<TextUnit> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (richText && text[i] == '<') {
      std::size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        out.push_back({text.substr(i, close - i + 1), true});
        i = close + 1;
        continue;
      }
    }
    std::size_t len = 1;
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes the character has: 0xC3 starts a two-byte one.
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    // A character cut off at the end of the text must not reach past it.
    len = std::min(len, text.size() - i);
    out.push_back({text.substr(i, len), false});
    i += len;
  }
  return out;
}

// The first `n` characters of `to` (with the tags among and right after them), then what is left
// of `from` beyond its first `n` characters.
std::string revealText(const std::vector<TextUnit>& to, const std::vector<TextUnit>& from, std::size_t n) {
  // With "abcd" replacing "wxyz" and n = 2 the result is "abyz".
  std::string out;
  std::size_t shown = 0;
  for (const TextUnit& u : to) {
    if (!u.tag) {
      // Stops at the next character rather than right after the last one, so a closing tag
      // directly behind it is still included: "<b>ab</b>c" with n = 2 gives "<b>ab</b>".
      if (shown == n) break;
      ++shown;
    }
    out += u.s;
  }
  std::size_t skipped = 0;
  for (const TextUnit& u : from) {
    // Tags of the old text are dropped, so its remainder appears without its markup.
    if (u.tag) continue;
    if (skipped++ < n) continue;
    out += u.s;
  }
  return out;
}

}  // namespace

// Everything known about one tween. Tweens owns the entries; handles keep only the serial and look
// the entry up on each call.
struct TweenEntry {
  uint64_t serial = 0;
  std::string id;
  Ref<Handled> target;
  // Tells a tween that never had a target from one whose target has gone; only the latter ends
  // early. hasLink does the same for the link.
  bool hasTarget = false;
  Ref<SceneObject> link;
  bool hasLink = false;
  float duration = 0;
  float delay = 0;
  Ease ease = Ease::OutQuad;
  // -1 repeats without end; otherwise at least 1.
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  bool paused = false;
  bool started = false;  // the delay has run out and the start value is read
  // Ended, but perhaps still in the list until prune() runs.
  bool dead = false;
  double clock = 0;      // own seconds run, delay included
  double loopTime = 0;   // seconds into the current loop
  int loopsDone = 0;
  // tick() skips the entry until a later frame than this one.
  uint64_t createdFrame = 0;
  std::function<bool()> begin;       // reads the start value; false once the target is gone
  std::function<bool(float)> apply;  // writes the value at an eased fraction; false once the target is gone
  std::function<void()> onComplete;

  bool alive() const { return !(hasTarget && !target.get()) && !(hasLink && !link.get()); }
};

// --- Tween handle

TweenEntry* Tween::state() const {
  if (!owner_) return nullptr;
  TweenEntry* e = owner_->find(serial_);
  return e && !e->dead ? e : nullptr;
}

Tween& Tween::setEase(Ease e) {
  if (TweenEntry* s = state()) s->ease = e;
  return *this;
}
// Ignored once the tween has started, since the delay has been used up by then.
Tween& Tween::setDelay(float seconds) {
  if (TweenEntry* s = state(); s && !s->started) s->delay = std::max(0.f, seconds);
  return *this;
}
Tween& Tween::setIgnoreTimeScale(bool ignore) {
  if (TweenEntry* s = state()) s->unscaled = ignore;
  return *this;
}
Tween& Tween::setLoops(int count, LoopType type) {
  if (TweenEntry* s = state()) {
    // Any negative count means endless, and 0 is treated as 1.
    s->loops = count < 0 ? -1 : std::max(1, count);
    s->loopType = type;
  }
  return *this;
}
Tween& Tween::setId(std::string id) {
  if (TweenEntry* s = state()) s->id = std::move(id);
  return *this;
}
Tween& Tween::setLink(SceneObject& o) {
  if (TweenEntry* s = state()) {
    s->link = o;
    s->hasLink = true;
  }
  return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
  if (TweenEntry* s = state()) s->onComplete = std::move(fn);
  return *this;
}
Tween& Tween::pause() {
  if (TweenEntry* s = state()) s->paused = true;
  return *this;
}
Tween& Tween::play() {
  if (TweenEntry* s = state()) s->paused = false;
  return *this;
}
// Only marks the entry dead; it stays in the list until the next prune().
void Tween::kill(bool complete) {
  if (TweenEntry* s = state()) owner_->finish(*s, complete);
}
bool Tween::active() const { return state() != nullptr; }
bool Tween::isPlaying() const {
  TweenEntry* s = state();
  return s && !s->paused;
}
float Tween::elapsed() const {
  TweenEntry* s = state();
  return s ? static_cast<float>(s->clock) : 0.f;
}
float Tween::duration() const {
  TweenEntry* s = state();
  return s ? s->duration : 0.f;
}
const std::string& Tween::id() const {
  // Static, because the function returns a reference that has to outlive the call.
  static const std::string kNone;  // immutable
  TweenEntry* s = state();
  return s ? s->id : kNone;
}

// --- Tweens

Tweens::Tweens(World& world) : world_(world) {}
// Defined here, where TweenEntry is complete, because destroying the owned entries needs the full
// type.
Tweens::~Tweens() = default;

Tweens& Tweens::of(World& world) { return world.service<Tweens>(); }

// Makes the object whose TweenDriver calls tick(). It is kept across scene loads, so tweens go on
// running when the scene changes.
void Tweens::ensureDriver() {
  if (driver_) return;
  SceneObject& o = world_.createObject("[Tweens]");
  o.attach<TweenDriver>();
  world_.keepAcrossLoads(o);
  driver_ = o;
}

// The common end of every factory. The tween first advances in a later frame, which leaves the
// caller time to set ease, delay, loops and id on the returned handle. A negative duration becomes
// 0.
Tween Tweens::add(Ref<Handled> target, float duration, Begin begin, Apply apply) {
  ensureDriver();
  auto e = std::make_unique<Entry>();
  e->serial = nextSerial_++;
  e->hasTarget = static_cast<bool>(target);
  e->target = target;
  e->duration = std::max(0.f, duration);
  e->createdFrame = world_.time().frameCount;
  e->begin = std::move(begin);
  e->apply = std::move(apply);
  uint64_t serial = e->serial;
  // Serials only grow and new entries go to the back, so the list stays sorted for find().
  tweens_.push_back(std::move(e));
  return Tween(this, serial);
}

// Binary search by serial. It depends on the list staying in serial order; prune() erases without
// reordering.
TweenEntry* Tweens::find(uint64_t serial) const {
  auto it = std::lower_bound(tweens_.begin(), tweens_.end(), serial,
                             [](const std::unique_ptr<Entry>& e, uint64_t s) { return e->serial < s; });
  return it != tweens_.end() && (*it)->serial == serial ? it->get() : nullptr;
}

namespace {

// A tween of one value of a scene object's transform.
template <class V, class Get, class Set, class Mix>
std::pair<std::function<bool()>, std::function<bool(float)>> transformTween(Ref<SceneObject> ref, V to, Get get,
                                                                            Set set, Mix mix) {
  // Shared by the two functions below: begin() fills it and apply() reads it. They are copied
  // separately into std::function objects, so a plain captured value would not be common to both.
  // The start value is therefore the one found when the delay ends, not when the tween is made.
  auto from = std::make_shared<V>();
  auto begin = [ref, from, get] {
    SceneObject* o = ref.get();
    if (!o) return false;
    *from = get(o->transform());
    return true;
  };
  auto apply = [ref, from, to, set, mix](float k) {
    SceneObject* o = ref.get();
    if (!o) return false;
    set(o->transform(), mix(*from, to, k));
    return true;
  };
  return {begin, apply};
}

// A tween of one value of a component.
template <class C, class V, class Get, class Set, class Mix>
std::pair<std::function<bool()>, std::function<bool(float)>> componentTween(Ref<C> ref, V to, Get get, Set set,
                                                                            Mix mix) {
  // Same arrangement as transformTween: one start value, filled by begin() and read by apply().
  auto from = std::make_shared<V>();
  auto begin = [ref, from, get] {
    C* c = ref.get();
    if (!c) return false;
    *from = get(*c);
    return true;
  };
  auto apply = [ref, from, to, set, mix](float k) {
    C* c = ref.get();
    if (!c) return false;
    set(*c, mix(*from, to, k));
    return true;
  };
  return {begin, apply};
}

auto mixFloat = [](float a, float b, float k) { return lerp(a, b, k); };
auto mixVector = [](Vector3 a, Vector3 b, float k) { return lerpUnclamped(a, b, k); };
auto mixRotation = [](Quaternion a, Quaternion b, float k) { return slerpUnclamped(a, b, k); };
auto mixColor = [](Color a, Color b, float k) { return lerpColor(a, b, k); };

}  // namespace

// The scene object is registered as the target, not the transform, so killing or querying by
// object finds the tween.
Tween Tweens::move(Transform& t, Vector3 to, float duration) {
  auto [b, a] = transformTween(
      Ref<SceneObject>(t.sceneObject()), to, [](Transform& x) { return x.position(); },
      [](Transform& x, Vector3 v) { x.setPosition(v); }, mixVector);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}

Tween Tweens::moveLocal(Transform& t, Vector3 to, float duration) {
  auto [b, a] = transformTween(
      Ref<SceneObject>(t.sceneObject()), to, [](Transform& x) { return x.localPosition(); },
      [](Transform& x, Vector3 v) { x.setLocalPosition(v); }, mixVector);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}

namespace {
template <int Axis>
std::pair<std::function<bool()>, std::function<bool(float)>> localAxisTween(Ref<SceneObject> ref, float to) {
  return transformTween(
      ref, to,
      [](Transform& x) {
        Vector3 p = x.localPosition();
        return Axis == 0 ? p.x : Axis == 1 ? p.y : p.z;
      },
      [](Transform& x, float v) {
        // Reads the position afresh and replaces one axis, so tweens on the other axes of the same
        // object can run at the same time.
        Vector3 p = x.localPosition();
        (Axis == 0 ? p.x : Axis == 1 ? p.y : p.z) = v;
        x.setLocalPosition(p);
      },
      mixFloat);
}
}  // namespace

Tween Tweens::moveLocalX(Transform& t, float to, float duration) {
  auto [b, a] = localAxisTween<0>(Ref<SceneObject>(t.sceneObject()), to);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}
Tween Tweens::moveLocalY(Transform& t, float to, float duration) {
  auto [b, a] = localAxisTween<1>(Ref<SceneObject>(t.sceneObject()), to);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}
Tween Tweens::moveLocalZ(Transform& t, float to, float duration) {
  auto [b, a] = localAxisTween<2>(Ref<SceneObject>(t.sceneObject()), to);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}

Tween Tweens::scale(Transform& t, Vector3 to, float duration) {
  auto [b, a] = transformTween(
      Ref<SceneObject>(t.sceneObject()), to, [](Transform& x) { return x.localScale(); },
      [](Transform& x, Vector3 v) { x.setLocalScale(v); }, mixVector);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}

Tween Tweens::scale(Transform& t, float uniform, float duration) {
  return scale(t, Vector3{uniform, uniform, uniform}, duration);
}

// The angles become a single rotation, so the turn takes the shorter way: from 0 to 270 degrees
// about one axis it goes 90 degrees the other way.
Tween Tweens::rotate(Transform& t, Vector3 eulerTo, float duration) {
  auto [b, a] = transformTween(
      Ref<SceneObject>(t.sceneObject()), Quaternion::euler(eulerTo), [](Transform& x) { return x.rotation(); },
      [](Transform& x, Quaternion q) { x.setRotation(q); }, mixRotation);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}

Tween Tweens::rotateLocal(Transform& t, Vector3 eulerTo, float duration) {
  auto [b, a] = transformTween(
      Ref<SceneObject>(t.sceneObject()), Quaternion::euler(eulerTo), [](Transform& x) { return x.localRotation(); },
      [](Transform& x, Quaternion q) { x.setLocalRotation(q); }, mixRotation);
  return add(Ref<SceneObject>(t.sceneObject()), duration, b, a);
}

// Here the target is the component. Killing by component ends only tweens of that image, while
// killing by its scene object reaches this one too.
Tween Tweens::fillAmount(Image& image, float to, float duration) {
  auto [b, a] = componentTween(
      Ref<Image>(image), to, [](Image& i) { return i.fillAmount(); }, [](Image& i, float v) { i.setFillAmount(v); },
      mixFloat);
  return add(Ref<Image>(image), duration, b, a);
}

Tween Tweens::color(Image& image, Color to, float duration) {
  auto [b, a] = componentTween(
      Ref<Image>(image), to, [](Image& i) { return i.color(); }, [](Image& i, Color c) { i.setColor(c); }, mixColor);
  return add(Ref<Image>(image), duration, b, a);
}

Tween Tweens::fade(Image& image, float alpha, float duration) {
  auto [b, a] = componentTween(
      Ref<Image>(image), alpha, [](Image& i) { return i.color().a; },
      [](Image& i, float v) {
        // Takes the current colour and changes only alpha, leaving red, green and blue to whatever
        // else sets them.
        Color c = i.color();
        c.a = clamp01(v);
        i.setColor(c);
      },
      mixFloat);
  return add(Ref<Image>(image), duration, b, a);
}

Tween Tweens::color(Text& label, Color to, float duration) {
  auto [b, a] = componentTween(
      Ref<Text>(label), to, [](Text& t) { return t.color(); }, [](Text& t, Color c) { t.setColor(c); }, mixColor);
  return add(Ref<Text>(label), duration, b, a);
}

Tween Tweens::fade(Text& label, float alpha, float duration) {
  auto [b, a] = componentTween(
      Ref<Text>(label), alpha, [](Text& t) { return t.color().a; },
      [](Text& t, float v) {
        Color c = t.color();
        c.a = clamp01(v);
        t.setColor(c);
      },
      mixFloat);
  return add(Ref<Text>(label), duration, b, a);
}

// Replaces the label's text character by character from the front. Progress is counted in the new
// text's visible characters, so tags take no time.
Tween Tweens::text(Text& label, std::string to, float duration, bool richText) {
  Ref<Text> ref(label);
  struct Texts {
    std::string from, to;
    std::vector<TextUnit> fromUnits, toUnits;
    std::size_t length = 0;
  };
  // Held by pointer so the strings never move: the units are views into them, and moving a short
  // string could leave those views dangling.
  auto texts = std::make_shared<Texts>();
  texts->to = std::move(to);
  auto begin = [ref, texts, richText] {
    Text* t = ref.get();
    if (!t) return false;
    texts->from = t->text();
    // Views into the strings held by `texts`, which no longer change.
    texts->fromUnits = splitText(texts->from, richText);
    texts->toUnits = splitText(texts->to, richText);
    texts->length = static_cast<std::size_t>(
        std::count_if(texts->toUnits.begin(), texts->toUnits.end(), [](const TextUnit& u) { return !u.tag; }));
    return true;
  };
  auto apply = [ref, texts](float k) {
    Text* t = ref.get();
    if (!t) return false;
    // Clamped because the fraction can overshoot. With 5 characters, k = 0.5 rounds 2.5 up to 3.
    auto n = static_cast<std::size_t>(std::lround(clamp01(k) * static_cast<float>(texts->length)));
    // At the full count the new text is set whole, which also drops what is left of a longer old
    // one: "abcdef" to "xy" shows "xbcdef", then "xy".
    t->setText(n >= texts->length ? texts->to : revealText(texts->toUnits, texts->fromUnits, n));
    return true;
  };
  return add(ref, duration, begin, apply);
}

Tween Tweens::count(Text& label, int from, int to, float duration) {
  Ref<Text> ref(label);
  // The start number is given by the caller, so there is nothing to read; this only checks that
  // the label still exists.
  auto begin = [ref] { return static_cast<bool>(ref); };
  auto apply = [ref, from, to](float k) {
    Text* t = ref.get();
    if (!t) return false;
    // Rounds to the nearest whole number: 0 to 10 at k = 0.26 shows 3.
    t->setText(std::to_string(static_cast<long>(std::lround(lerp(static_cast<float>(from), static_cast<float>(to), k)))));
    return true;
  };
  return add(ref, duration, begin, apply);
}

Tween Tweens::value(float from, float to, float duration, std::function<void(float)> onValue) {
  // With no target, this tween is not found by the kill() overloads that take an object or
  // component; the handle, an id or a linked object can still end it.
  auto begin = [] { return true; };
  auto apply = [from, to, onValue = std::move(onValue)](float k) {
    if (onValue) onValue(lerp(from, to, k));
    return true;
  };
  return add({}, duration, begin, apply);
}

// Ends a tween, either where it stands or, with runCallback, at its final value followed by the
// completion call. That call is skipped if the target turns out to be gone.
void Tweens::finish(Entry& e, bool runCallback) {
  if (e.dead) return;
  if (runCallback) {
    // Completed before its delay ran out: the start value still has to be read, as apply() uses
    // it.
    if (!e.started) {
      e.started = true;
      if (!e.begin()) {
        e.dead = true;
        return;
      }
    }
    // Where the last loop ends: the target, or the start after an even number of yoyo loops.
    bool back = e.loopType == LoopType::Yoyo && e.loops > 0 && e.loops % 2 == 0;
    // The end fraction is passed directly, not through the ease, so the value lands on its end
    // point.
    bool alive = e.apply(back ? 0.f : 1.f);
    // Marked before the callback runs, so a callback that kills this same tween returns at the
    // top.
    e.dead = true;
    if (alive && e.onComplete) {
      // Moved into a local because the callback may lead to prune() deleting this entry while the
      // function is still running. Nothing after the call may touch the entry.
      auto fn = std::move(e.onComplete);
      fn();
    }
    return;
  }
  e.dead = true;
}

// Moves one entry forward by dt: wait out the delay, read the start value, count finished loops,
// then write the eased value.
void Tweens::advance(Entry& e, float dt) {
  e.clock += dt;
  double run = dt;
  if (!e.started) {
    double waited = e.clock;
    if (waited < e.delay - kTimeEpsilon) return;
    if (!e.begin()) {
      e.dead = true;
      return;
    }
    e.started = true;
    // Time beyond the delay goes into the first loop: a delay of 0.5 passed at 0.52 leaves 0.02 to
    // run.
    run = std::max(0.0, waited - e.delay);
  }
  e.loopTime += run;
  // Completes at once whatever the loop count; the loop below would not end, and the division
  // after it needs a duration above zero.
  if (e.duration <= 0.f) {
    finish(e, true);
    return;
  }
  // A long frame can finish several loops: 0.25 s with a duration of 0.1 completes two and leaves
  // 0.05.
  while (e.loopTime >= e.duration - kTimeEpsilon) {
    // With loops = 3, the tween ends when two loops are already done and the third runs out. A
    // count of -1 never gets here.
    if (e.loops >= 0 && e.loopsDone + 1 >= e.loops) {
      finish(e, true);
      return;
    }
    ++e.loopsDone;
    // The tolerance lets a loop end slightly early, which would otherwise leave a negative time.
    e.loopTime = std::max(0.0, e.loopTime - e.duration);
  }
  float p = static_cast<float>(e.loopTime / e.duration);
  bool backwards = e.loopType == LoopType::Yoyo && e.loopsDone % 2 == 1;
  // Reversing the input rather than the result makes the way back retrace the same curve.
  float k = evaluateEase(e.ease, backwards ? 1.f - p : p);
  if (!e.apply(k)) e.dead = true;
}

void Tweens::tick() {
  const Time& time = world_.time();
  // While this is above zero prune() does nothing, so indexes and entries stay valid during the
  // pass. It is a counter because a callback may call kill(), which runs a pass of its own.
  ++busy_;
  // Tweens made by completion calls join the list during the pass; they wait for the next frame.
  std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The entry lives on the heap, so this reference survives the list growing during a callback.
    Entry& e = *tweens_[i];
    if (e.dead || e.paused || e.createdFrame >= time.frameCount) continue;
    // A tween whose target or link has gone ends without its completion call.
    if (!e.alive()) {
      e.dead = true;
      continue;
    }
    advance(e, e.unscaled ? time.realFrameTime : time.frameTime);
  }
  --busy_;
  prune();
}

// Erases dead entries unless a pass is running; the outermost pass calls it again once it is done.
void Tweens::prune() {
  if (busy_ > 0) return;
  std::erase_if(tweens_, [](const std::unique_ptr<Entry>& e) { return e->dead; });
}

// True for a tween on the object itself or on one of its components.
bool Tweens::targets(const Entry& e, const SceneObject& o) const {
  Handled* t = e.target.get();
  if (!t) return false;
  if (t == &o) return true;
  auto* c = dynamic_cast<Component*>(t);
  return c && &c->sceneObject() == &o;
}

// Resumes paused tweens with this id and restarts the active animations that carry it. The result
// is the sum of both.
int Tweens::play(std::string_view id) {
  int n = 0;
  for (auto& e : tweens_)
    if (!e->dead && e->paused && e->id == id) {
      e->paused = false;
      ++n;
    }
  // Kept apart from the loop above because a->play() adds to the tween list, which would
  // invalidate an iteration over it.
  for (TweenAnimation* a : world_.findAll<TweenAnimation>())
    if (a->activeAndEnabled() && a->animationId == id) {
      a->play();
      ++n;
    }
  return n;
}

// Counts only tweens that were running; those already paused are not included.
int Tweens::pause(std::string_view id) {
  int n = 0;
  for (auto& e : tweens_)
    if (!e->dead && !e->paused && e->id == id) {
      e->paused = true;
      ++n;
    }
  return n;
}

int Tweens::kill(std::string_view id, bool complete) {
  int n = 0;
  ++busy_;
  // Fixed before the loop, so a tween that a completion call starts under the same id is not
  // killed along with the old ones.
  std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i)
    if (!tweens_[i]->dead && tweens_[i]->id == id) {
      finish(*tweens_[i], complete);
      ++n;
    }
  --busy_;
  prune();
  return n;
}

int Tweens::kill(const SceneObject& target, bool complete) {
  int n = 0;
  ++busy_;
  std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i)
    if (!tweens_[i]->dead && targets(*tweens_[i], target)) {
      finish(*tweens_[i], complete);
      ++n;
    }
  --busy_;
  prune();
  return n;
}

int Tweens::kill(const Component& target, bool complete) {
  int n = 0;
  ++busy_;
  std::size_t count = tweens_.size();
  // Only tweens aimed at exactly this component; others on the same object keep running.
  for (std::size_t i = 0; i < count; ++i)
    if (!tweens_[i]->dead && tweens_[i]->target.get() == &target) {
      finish(*tweens_[i], complete);
      ++n;
    }
  --busy_;
  prune();
  return n;
}

// Runs no completion calls. During a pass the entries are only marked, and go when the pass ends.
void Tweens::killAll() {
  for (auto& e : tweens_) e->dead = true;
  prune();
}

// Paused and delayed tweens count; dead entries still waiting to be erased do not.
std::size_t Tweens::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const std::unique_ptr<Entry>& e) { return !e->dead; }));
}

std::size_t Tweens::activeCount(std::string_view id) const {
  return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [id](const std::unique_ptr<Entry>& e) {
    return !e->dead && e->id == id;
  }));
}

bool Tweens::isTweening(const SceneObject& target) const {
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const std::unique_ptr<Entry>& e) { return !e->dead && targets(*e, target); });
}

void TweenDriver::frame() { Tweens::of(world()).tick(); }

// --- TweenAnimation

void TweenAnimation::created() {
  Transform& t = transform();
  // Recorded once at creation, so every play() starts from this pose and not from wherever the
  // last run stopped.
  startPosition_ = t.position();
  startLocalPosition_ = t.localPosition();
  startScale_ = t.localScale();
  startRotation_ = t.rotation();
  startLocalRotation_ = t.localRotation();
  // An image takes precedence over a label, here as in restorePose() and play().
  if (Image* i = component<Image>()) {
    startColor_ = i->color();
    startFill_ = i->fillAmount();
  } else if (Text* l = component<Text>()) {
    startColor_ = l->color();
  }
}

// Runs at each enabling, so switching an auto-playing object off and on replays it.
void TweenAnimation::enabled() {
  if (autoPlay) play();
}

// Resets only the property this kind animates, leaving the others to further animations on the
// same object.
void TweenAnimation::restorePose() {
  Transform& t = transform();
  switch (kind) {
    case Kind::Move: t.setPosition(startPosition_); break;
    case Kind::LocalMove: t.setLocalPosition(startLocalPosition_); break;
    case Kind::Scale: t.setLocalScale(startScale_); break;
    case Kind::Rotate: t.setRotation(startRotation_); break;
    case Kind::LocalRotate: t.setLocalRotation(startLocalRotation_); break;
    case Kind::Fade:
    case Kind::Color:
      if (Image* i = component<Image>()) i->setColor(startColor_);
      else if (Text* l = component<Text>()) l->setColor(startColor_);
      break;
    case Kind::Fill:
      if (Image* i = component<Image>()) i->setFillAmount(startFill_);
      break;
  }
}

void TweenAnimation::play() {
  // The old tween has to end first, or two would write the same property. This also leaves the
  // handle inactive, which the check after the switch relies on.
  tween_.kill();
  restorePose();
  Tweens& tw = Tweens::of(world());
  Transform& t = transform();
  Image* image = component<Image>();
  Text* label = image ? nullptr : component<Text>();
  switch (kind) {
    case Kind::Move: tween_ = tw.move(t, endVector, duration); break;
    case Kind::LocalMove: tween_ = tw.moveLocal(t, endVector, duration); break;
    case Kind::Scale: tween_ = tw.scale(t, endVector, duration); break;
    case Kind::Rotate: tween_ = tw.rotate(t, endVector, duration); break;
    case Kind::LocalRotate: tween_ = tw.rotateLocal(t, endVector, duration); break;
    case Kind::Fade:
      if (image) tween_ = tw.fade(*image, endValue, duration);
      else if (label) tween_ = tw.fade(*label, endValue, duration);
      break;
    case Kind::Color:
      if (image) tween_ = tw.color(*image, endColor, duration);
      else if (label) tween_ = tw.color(*label, endColor, duration);
      break;
    case Kind::Fill:
      if (image) tween_ = tw.fillAmount(*image, endValue, duration);
      break;
  }
  // Still inactive means that no case made a tween: a fade, colour or fill without a fitting
  // component.
  if (!tween_.active()) {
    world().log().warning("TweenAnimation '" + animationId + "' on " + sceneObject().path() +
                          " has no image or label to animate");
    return;
  }
  // Captured instead of the raw pointer, so a completion after this component is gone does
  // nothing.
  Ref<TweenAnimation> self(this);
  tween_.setEase(ease).setDelay(delay).setLoops(loops, loopType).setIgnoreTimeScale(ignoreTimeScale).setId(animationId);
  tween_.onComplete([self] {
    // Looks the callback up at completion, so one assigned after play() is still called.
    if (TweenAnimation* a = self.get(); a && a->onComplete) a->onComplete();
  });
}

// Starts every animation on this object with the id, disabled ones included, whereas
// Tweens::play() takes active ones from the whole world.
void TweenAnimation::playById(const std::string& id) {
  for (const auto& c : sceneObject().components())
    if (auto* a = dynamic_cast<TweenAnimation*>(c.get()); a && a->animationId == id) a->play();
}

void TweenAnimation::stop() { tween_.kill(); }

void registerTweenOperations(OperationRegistry& registry) {
  registry.add<TweenAnimation>("play", &TweenAnimation::play);
  registry.add<TweenAnimation>("playById", &TweenAnimation::playById);
  registry.add<TweenAnimation>("stop", &TweenAnimation::stop);
}

}  // namespace cd
