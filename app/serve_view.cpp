/*
 * Sends a world's screen, plan and bodies to a page as JSON texts, and carries the page's input
 * into the game. update() sends a layout when the set of elements changes, then compares elements,
 * bodies and ads with what was last sent and puts the differences in one frame message. apply()
 * finds elements through objects_, which the last layout filled, so an id can be touched once an
 * update has listed it. Key states live in keys_, and driveByKeys() hands them to PlayerControl on
 * a change and again from holdKeys(). reset() forgets what was sent; releaseAll() ends what is
 * held.
 */
#include "serve_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "player_control.h"
#include "touch.h"

#include "gameplay/game_manager.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/device.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd::serve {

namespace {

using Json = nlohmann::json;

// Compact, on one line. Bytes that are not valid UTF-8, say in an object's name, become the
// replacement character; the library's default would throw.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Doubles, so that the page reads 13.7 rather than the float's 13.699999809265137.
double round1(double v) { return std::round(v * 10.0) / 10.0; }
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// What the page draws an element as.
const char* kindOf(const SceneObject& o) {
  // The first match wins, so the order matters: an object with both a Button and an Image is a
  // button, and one with a Text and a UiRect is a text.
  if (o.component<Canvas>()) return "canvas";
  if (o.component<Button>()) return "button";
  if (o.component<UIBehaviour>()) return "drag";  // the steering wheel, a stick
  if (o.component<Text>()) return "text";
  if (o.component<Image>()) return "image";
  if (o.component<UiRect>()) return "panel";
  return "group";
}

// Anchored to its parent's box rather than left where the page's layout puts it.
bool anchored(const UiRect& r) {
  const Vector2 centre{0.5f, 0.5f};
  return !(r.anchorMin() == centre && r.anchorMax() == centre);
}

// The element's box on the screen (pixels, origin bottom-left) before its anchored position moves
// it, through its ancestors' boxes.
Rect screenBox(World& w, const SceneObject* o) {
  const Screen& screen = w.service<Screen>();
  if (!o) return {0, 0, float(screen.width), float(screen.height)};
  const UiRect* r = o->component<UiRect>();
  if (!r) return screenBox(w, o->parent());
  Rect parent = screenBox(w, o->parent());
  Rect own = r->rect();
  Vector2 amin = r->anchorMin(), amax = r->anchorMax(), pivot = r->pivot();
  // The reference point lies between the anchors, at the pivot's share of the way, and the
  // element's own rect is added to it. In a parent 1920 wide at x 0, with both anchors at x 1,
  // refX is 1920; an own.x of -200 puts the left edge at 1720.
  float refX = parent.x + (amin.x + (amax.x - amin.x) * pivot.x) * parent.width;
  float refY = parent.y + (amin.y + (amax.y - amin.y) * pivot.y) * parent.height;
  return {refX + own.x, refY + own.y, own.width, own.height};
}

bool isDoorButton(const std::string& n) {
  // Matches any name that contains "DoorBtn", but "ExitBtn" only as the whole name.
  return n.find("DoorBtn") != std::string::npos || n == "ExitBtn";
}
bool isPauseButton(const std::string& n) { return n == "Pause"; }

// Indexes into keys_, which the header sizes at 6; a new slot needs a larger array. Door and pause
// have no slot because they act once, on the press.
enum KeySlot { kUp, kDown, kLeft, kRight, kHandbrake, kNitro };

}  // namespace

// One element of the screen as the layout describes it.
struct ScreenView::Node {
  // `id` is the object's serial number, and `parent` that of the element above it, 0 for a canvas
  // at the top of its tree.
  uint64_t id, parent;
  std::string name;
  const char* kind;
  int width = 0, height = 0;  // 0: the page's own size for its kind
  std::optional<Rect> placed;
  Ref<SceneObject> object;
};

// What a page shows of an element, frame by frame.
struct ScreenView::NodeState {
  bool visible = false, interactable = false, pressed = false;
  std::string text;
  // -1 stands for an element without an Image, so it differs from an image filled to 0.
  double fill = -1;
  double offsetX = 0, offsetY = 0;  // where it stands from its place (a stick's handle)
  bool operator==(const NodeState&) const = default;
};

// A body on the plan as last sent: its kind, the size of its bounds along x and z, its position
// and its heading in radians, all rounded. Changes too small to survive the rounding therefore
// send nothing.
struct ScreenView::Mark {
  std::string kind;
  double width = 0, depth = 0;
  double x = 0, z = 0, yaw = 0;
  bool operator==(const Mark&) const = default;
};

ScreenView::ScreenView(World& world)
    : world_(world), control_(std::make_unique<PlayerControl>(world)), world3d_(world) {}
// Defined here because the header only declares PlayerControl, Node, NodeState and Mark;
// destroying the members needs the complete types.
ScreenView::~ScreenView() = default;

// Empties what update() compares against, so that the next one finds everything changed. sentAds_
// is needed besides adsSent_, since an empty list of ads looks the same as one not yet sent. The
// held keys, the drag and the count of applied inputs are left alone.
void ScreenView::reset() {
  world3d_.reset();
  layoutKey_.clear();
  planKey_.clear();
  sent_.clear();
  marks_.clear();
  adsSent_.clear();
  sentAds_ = false;
  bannersSent_.clear();
  timeScaleSent_ = -1;
}

// Lists the elements depth first, a parent before its children, so the order is stable while the
// tree is.
void ScreenView::collect(std::vector<Node>& nodes) const {
  auto walk = [&](auto& self, SceneObject& o, uint64_t parent) -> void {
    Node n{o.serial(), parent, o.name(), kindOf(o), 0, 0, std::nullopt, Ref<SceneObject>(&o)};
    if (const UiRect* r = o.component<UiRect>()) {
      Vector2 s = r->sizeDelta();
      if (s.x != 100 || s.y != 100) {  // a box the game sized, else the page's own for its kind
        n.width = static_cast<int>(std::lround(s.x));
        n.height = static_cast<int>(std::lround(s.y));
      }
      if (anchored(*r)) n.placed = screenBox(world_, &o);
    }
    nodes.push_back(std::move(n));
    for (const auto& c : o.children()) self(self, *c, o.serial());
  };
  // Every canvas's tree, inactive parts included: they show when activated.
  auto find = [&](auto& self, SceneObject& o) -> void {
    if (o.component<Canvas>()) {
      walk(walk, o, 0);
      // The walk has taken in all that lies below this canvas; searching on would list a nested
      // canvas twice.
      return;
    }
    for (const auto& c : o.children()) self(self, *c);
  };
  for (SceneObject* r : world_.roots()) find(find, *r);
}

// Null for an id the last layout did not list. The reference itself can also give null, so callers
// test the result before use.
SceneObject* ScreenView::object(uint64_t id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ScreenView::update() {
  std::vector<std::string> out;
  World& w = world_;

  // The layout, when the screen's elements came or went.
  std::vector<Node> nodes;
  collect(nodes);
  std::string key = w.scenes().activeName();
  // The key holds the scene's name and the id and parent of each element in order, so an element
  // that comes, goes or gets another parent makes a new layout.
  for (const Node& n : nodes) key += std::to_string(n.id) + "," + std::to_string(n.parent) + ";";
  if (key != layoutKey_) {
    layoutKey_ = std::move(key);
    objects_.clear();
    Json list = Json::array();
    for (const Node& n : nodes) {
      Json e = {n.id, n.parent, n.name, n.kind, n.width, n.height};
      if (n.placed) {
        e.push_back({round1(n.placed->x), round1(n.placed->y), round1(n.placed->width), round1(n.placed->height)});
      } else {
        e.push_back(nullptr);
      }
      if (n.parent == 0) e.push_back(n.object->path());  // a canvas's place in the scene
      list.push_back(std::move(e));
      objects_[n.id] = n.object;
    }
    const Screen& s = w.service<Screen>();
    out.push_back(dump({{"type", "layout"}, {"scene", w.scenes().activeName()}, {"screen", {s.width, s.height}}, {"nodes", list}}));
    // Elements that left take their state with them.
    std::erase_if(sent_, [&](const auto& e) { return !objects_.count(e.first); });
  }

  // The plan: the fixed shapes of the world (no body of their own), re-read twice a second.
  if (planKey_.empty() || w.time().frameCount % 30 == 0) {
    Json shapes = Json::array();
    for (Collider* c : w.findAll<Collider>()) {
      // Colliders under a Body are left out: they move, and markBodies() reports them through that
      // body.
      if (!c->isEnabled() || c->sceneObject().componentInParent<Body>()) continue;
      Bounds b = c->bounds();
      shapes.push_back({round1(b.min.x), round1(b.min.z), round1(b.max.x), round1(b.max.z), c->isTrigger ? 1 : 0});
    }
    std::string plan = dump({{"type", "plan"}, {"shapes", shapes}});
    // The whole message is its own key, so a re-read that finds the same shapes sends nothing.
    if (plan != planKey_) {
      planKey_ = plan;
      out.push_back(std::move(plan));
    }
  }

  Json frame = {{"type", "frame"}, {"n", w.time().frameCount}};
  // Reads the count and sets it back to 0 in one step, so an input is reported in one frame
  // message.
  if (applied_ > 0) frame["in"] = std::exchange(applied_, 0);
  if (w.time().timeScale != timeScaleSent_) {
    timeScaleSent_ = w.time().timeScale;
    frame["ts"] = round2(timeScaleSent_);
  }

  // What changed on the screen, by the rules a player's eyes follow.
  Json ui = Json::object();
  for (const auto& [id, ref] : objects_) {
    SceneObject* o = ref.get();
    // An object can be gone although the layout that listed it still stands; it is skipped.
    if (!o) continue;
    NodeState s;
    s.visible = hiddenReason(w, *o).empty();
    if (const Text* t = o->component<Text>()) {
      s.text = t->text();
      s.visible = s.visible && t->isEnabled();
    }
    if (const Image* i = o->component<Image>()) s.fill = round2(i->fillAmount());
    if (const Button* b = o->component<Button>()) {
      s.interactable = b->interactable() && b->isEnabled();
      s.pressed = b->isPressed();
    } else if (const UIBehaviour* u = o->component<UIBehaviour>()) {
      s.interactable = u->isEnabled();
      s.pressed = u->isPressed();
    }
    if (const UiRect* r = o->component<UiRect>()) {
      s.offsetX = round1(r->anchoredPosition().x);
      s.offsetY = round1(r->anchoredPosition().y);
    }
    auto it = sent_.find(id);
    // An element with nothing new adds nothing to the message. The first time all six fields go
    // out; later only those that differ, so a button that was just pressed sends {"p":1}.
    if (it != sent_.end() && it->second == s) continue;
    Json change = Json::object();
    const NodeState* was = it == sent_.end() ? nullptr : &it->second;
    if (!was || was->visible != s.visible) change["v"] = s.visible ? 1 : 0;
    if (!was || was->text != s.text) change["t"] = s.text;
    if (!was || was->fill != s.fill) change["f"] = s.fill;
    if (!was || was->interactable != s.interactable) change["i"] = s.interactable ? 1 : 0;
    if (!was || was->pressed != s.pressed) change["p"] = s.pressed ? 1 : 0;
    if (!was || was->offsetX != s.offsetX || was->offsetY != s.offsetY) change["o"] = {s.offsetX, s.offsetY};
    ui[std::to_string(id)] = std::move(change);
    sent_[id] = std::move(s);
  }
  if (!ui.empty()) frame["ui"] = std::move(ui);

  // What moves on the plan: every body, the player and the vehicles marked as such; fifteen times
  // a second is enough for a map (the 3D view has its own poses every frame).
  if (marks_.empty() || w.time().frameCount % 4 == 0) markBodies(frame);

  // Full-screen ads over the game, and the banners at their places.
  auto& ads = w.service<sdk::AdSimulation>();
  Json open = Json::array();
  std::string openIds;  // the page counts an ad's time down itself: it hears of each ad once
  for (const sdk::OpenAd& a : ads.openAds()) {
    open.push_back({a.id, std::string(sdk::toString(a.format)), a.network, round2(a.watch),
                    round2(w.time().realTime - a.openedAt)});
    openIds += std::to_string(a.id) + ",";
  }
  // The second condition sends an empty list once after a reset, so that a page that showed an ad
  // before learns there is none now.
  if (openIds != adsSent_ || (adsSent_.empty() && !sentAds_)) {
    adsSent_ = openIds;
    sentAds_ = true;
    frame["ads"] = std::move(open);
  }
  Json banners = Json::array();
  for (const auto& b : w.service<sdk::PrimaryAds>().banners())
    if (b->visible())
      banners.push_back({b->unitId(), sdk::toString(b->position()), b->size() == sdk::AdSize::Banner ? "banner" : "medium-rectangle"});
  // With no banners the text is "[]", which differs from the empty bannersSent_, so the first
  // frame after a reset carries the list even when it is empty.
  if (std::string s = dump(banners); s != bannersSent_) {
    bannersSent_ = s;
    frame["banners"] = std::move(banners);
  }

  // Runs before the frame is turned into text, and is given both the list of messages and the
  // frame.
  world3d_.update(out, frame);
  out.push_back(dump(frame));  // every frame, so that the page knows the game runs
  return out;
}

void ScreenView::markBodies(Json& frame) {
  World& w = world_;
  SceneObject* player = nullptr;
  if (gameManager* gm = gameManager::instance(w)) {
    SceneObject* walker = gm->striderObject.get();
    SceneObject* car = gm->inControllCar.get();
    // The walker counts as the player while active in the scene, otherwise the car if that is
    // active. With neither, `player` stays null and no body is marked as the player.
    player = walker && walker->activeInScene() ? walker : car && car->activeInScene() ? car : nullptr;
  }
  Json marks = Json::array(), gone = Json::array();
  std::map<uint64_t, Mark> now;
  for (Body* b : w.findAll<Body>()) {
    SceneObject& o = b->sceneObject();
    Vector3 p = o.transform().position(), f = o.transform().forward();
    Bounds bb = b->bounds();
    const char* kind = &o == player ? "player"
                       : o.component<Torq_CarController>() || o.component<MotorbikeController>() ||
                               o.component<HelicopterController>()
                           ? "vehicle"
                           : "body";
    // The heading is 0 facing +z and about 1.57 facing +x, since x is the first argument of atan2.
    Mark m{kind, round1(bb.max.x - bb.min.x), round1(bb.max.z - bb.min.z), round1(p.x), round1(p.z),
           round2(std::atan2(f.x, f.z))};
    auto it = marks_.find(o.serial());
    const bool known = it != marks_.end() && it->second.kind == m.kind && it->second.width == m.width &&
                       it->second.depth == m.depth;
    // A body that is new, or whose kind or bounds changed, is sent in full with seven values; one
    // that only moved or turned sends four. Getting into a car changes its kind from "vehicle" to
    // "player", so it goes out in full.
    if (!known) {
      marks.push_back({o.serial(), m.kind, m.x, m.z, m.yaw, m.width, m.depth});
    } else if (!(it->second == m)) {
      marks.push_back({o.serial(), m.x, m.z, m.yaw});  // what it is the page knows already
    }
    now[o.serial()] = std::move(m);
  }
  // Compares with the previous marks, so this has to come before marks_ is replaced.
  for (const auto& [id, m] : marks_)
    if (!now.count(id)) gone.push_back(id);
  marks_ = std::move(now);
  if (!marks.empty()) frame["marks"] = std::move(marks);
  if (!gone.empty()) frame["gone"] = std::move(gone);
}

void ScreenView::apply(const PageInput& input) {
  // Counts ignored inputs too, because the page is timing when the game saw them, not whether they
  // did anything.
  ++applied_;
  std::visit(
      [&](const auto& i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, TouchInput>) {
          touch(i);
        } else if constexpr (std::is_same_v<T, DragInput>) {
          drag(i);
        } else if constexpr (std::is_same_v<T, KeyInput>) {
          key(i);
        } else if constexpr (std::is_same_v<T, TiltInput>) {
          tilt_ = i.value;
          world_.service<sdk::DeviceTilt>().value = i.value;  // as `tilt` sets it
        } else {
          world_.service<sdk::AdSimulation>().closeEarly(world_, i.id);
        }
      },
      input);
}

void ScreenView::touch(const TouchInput& t) {
  SceneObject* o = object(t.id);
  Button* b = o ? o->component<Button>() : nullptr;
  if (!b) return;
  switch (t.touch) {
    case Touch::Down:
      if (touchableReason(world_, *o, *b).empty()) b->pointerDown();
      break;
    case Touch::Up:
      // Asks only whether the button is pressed, not whether it can be touched: a button that got
      // covered while held must still be let go.
      if (b->isPressed()) b->pointerUp();
      break;
    case Touch::Click:
      if (touchableReason(world_, *o, *b).empty() && b->interactable()) b->click();
      break;
  }
}

void ScreenView::drag(const DragInput& d) {
  SceneObject* o = object(d.id);
  UIBehaviour* ui = o ? o->component<UIBehaviour>() : nullptr;
  // Objects with a Button are left to touch(), so one finger does not work them by both ways.
  if (!ui || o->component<Button>()) return;
  const Vector2 at{d.x, d.y}, centre{0, 0};
  switch (d.phase) {
    case DragPhase::Start:
      if (!touchableReason(world_, *o, *ui).empty()) return;
      // Positions are measured from where the finger went down, so the start is (0, 0) whatever
      // the message says. Press comes before drag here, and the End case undoes them in the
      // reverse order.
      ui->pointerDown({centre, {}, centre});
      ui->beginDrag({centre, {}, centre});
      dragLast_ = {};
      dragging_ = o;
      break;
    case DragPhase::Move:
      if (dragging_.get() != o || !ui->isDragging()) return;
      // The page sends the total distance, and the step is worked out here. Moves to (30, 0) and
      // then (50, 10) give steps of (30, 0) and (20, 10).
      ui->drag({at, at - dragLast_, centre});
      dragLast_ = at;
      break;
    case DragPhase::End:
      if (dragging_.get() != o) return;
      // Ends at the last position moved to; the end message's own x and y are not used, which lets
      // releaseAll() pass zeros.
      if (ui->isDragging()) ui->endDrag({dragLast_, {}, centre});
      if (ui->isPressed()) ui->pointerUp({dragLast_, {}, centre});
      dragging_ = {};
      break;
  }
}

void ScreenView::pressFirst(bool (*matches)(const std::string& name)) {
  for (Button* b : world_.findAll<Button>()) {
    SceneObject& o = b->sceneObject();
    if (!matches(o.name())) continue;
    // A match that cannot be pressed now is passed over and the search goes on, so a hidden door
    // button does not block a visible one further on.
    if (touchableReason(world_, o, *b).empty() && b->interactable()) {
      b->click();
      return;
    }
  }
}

void ScreenView::key(const KeyInput& k) {
  switch (k.key) {
    case Key::Door:
      if (k.down) pressFirst(isDoorButton);
      // Returns without driving, as does Pause: these act on the press and leave keys_ unchanged.
      // The other keys store their state and go on to driveByKeys().
      return;
    case Key::Pause:
      if (k.down) pressFirst(isPauseButton);
      return;
    case Key::Up: keys_[kUp] = k.down; break;
    case Key::Down: keys_[kDown] = k.down; break;
    case Key::Left: keys_[kLeft] = k.down; break;
    case Key::Right: keys_[kRight] = k.down; break;
    case Key::Handbrake: keys_[kHandbrake] = k.down; break;
    case Key::Nitro: keys_[kNitro] = k.down; break;
  }
  driveByKeys();
}

void ScreenView::driveByKeys() {
  using script::DriveInput;
  // Opposite keys cancel out: up alone gives 1, down alone -1, both or neither 0. Steering works
  // the same way, with right as 1.
  const float throttle = float(keys_[kUp]) - float(keys_[kDown]);
  const float steer = float(keys_[kRight]) - float(keys_[kLeft]);
  std::string why;
  bool onFoot = false;
  if (gameManager* gm = gameManager::instance(world_))
    if (SceneObject* walker = gm->striderObject.get()) onFoot = walker->activeInScene();
  script::Drive d;
  d.settings = {{DriveInput::Throttle, throttle}, {DriveInput::Steer, steer}};
  // Nitro and handbrake are left out while the walker is active, so on foot only throttle and
  // steer are passed on.
  if (!onFoot) {
    d.settings.push_back({DriveInput::Nitro, keys_[kNitro] ? 1.f : 0.f});
    d.settings.push_back({DriveInput::Handbrake, keys_[kHandbrake] ? 1.f : 0.f});
  }
  control_->drive(d);  // what it could not press stays unpressed, as under a finger
  // Steering keys tilt the phone under tilt controls; let go, the phone's own tilt is back.
  if (steer == 0) world_.service<sdk::DeviceTilt>().value = tilt_;
  keysHeld_ = std::any_of(std::begin(keys_), std::end(keys_), [](bool k) { return k; });
}

void ScreenView::holdKeys() {
  // With no key held nothing is driven, which leaves the controls to touches. The release of the
  // last key was already passed on by key().
  if (keysHeld_) driveByKeys();
}

void ScreenView::releaseAll() {
  std::fill(std::begin(keys_), std::end(keys_), false);
  // keysHeld_ still tells of the keys before they were cleared, so one last drive with everything
  // at zero goes out. Without that the player would keep the last throttle and steer.
  if (keysHeld_) driveByKeys();
  keysHeld_ = false;
  // Goes through drag() so that the element gets the same end as from a finger. The buttons still
  // pressed are let go after it.
  if (SceneObject* o = dragging_.get()) drag({DragPhase::End, o->serial(), 0, 0});
  for (Button* b : world_.findAll<Button>())
    if (b->isPressed()) b->pointerUp();
}

}  // namespace cd::serve
