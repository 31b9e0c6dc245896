/*
 * Turns the running world into JSON for a page, first whole and then as differences. On a scene
 * change or a due scan, update gathers the shaped objects, finds for each the nearest shaped
 * ancestor, and either writes a full world message or lists what was added and removed. It then
 * walks drawn_, the record of what the page was last told, and writes poses, visibility, wheel
 * turns and wrecks that differ from it. Poses are rounded before they are stored or compared, so a
 * change smaller than a rounding step costs no traffic. Camera and sky are compared with their own
 * last sent values.
 */
#include "serve_world.h"

#include <algorithm>
#include <cmath>

#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/world.h"
#include "vehicles/damage.h"

namespace cd::serve {

namespace {

using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

double round2(double v) { return std::round(v * 100.0) / 100.0; }
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Object names may hold bytes that are not valid UTF-8. The replace handler swaps them for a
// substitute character, where the default handler would throw in the middle of a frame.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json vec(Vector3 v) { return {round2(v.x), round2(v.y), round2(v.z)}; }

// What marks an object out for the page's colours: a body that moves, what drives, what stands.
const char* roleOf(const SceneObject& o) {
  const Body* b = o.componentInParent<Body>();
  if (!b) return "static";
  return b->isKinematic ? "kinematic" : "body";
}

}  // namespace

// With scene_ cleared, a named active scene differs from it and takes the full world branch.
// nextScan_ at 0 makes the scan due at any frame count.
void WorldView::reset() {
  scene_.clear();
  drawn_.clear();
  camSent_.clear();
  skySent_.clear();
  nextScan_ = 0;
}

WorldView::Pose WorldView::poseOf(const SceneObject& o, const SceneObject* anchor) const {
  const Transform& t = o.transform();
  Vector3 p = t.position(), s = t.worldScale();
  Quaternion q = t.rotation();
  if (anchor) {
    // Relative to the anchor: a wheel or a door zone stands still on its car, and is sent once.
    const Transform& a = anchor->transform();
    Vector3 as = a.worldScale();
    // The anchor's rotation is undone before the division by its scale, because the scale acts
    // along the anchor's own axes. With an unrotated anchor at x = 10 and scale 2, an object at x
    // = 14 gets the local x of 2.
    p = a.rotation().inverse() * (p - a.position());
    // An axis the anchor has scaled to 0 gives 0 here; dividing would put infinities or NaN into
    // the pose, and JSON has no number for those.
    p = {as.x != 0 ? p.x / as.x : 0, as.y != 0 ? p.y / as.y : 0, as.z != 0 ? p.z / as.z : 0};
    q = a.rotation().inverse() * q;
    s = {as.x != 0 ? s.x / as.x : 0, as.y != 0 ? s.y / as.y : 0, as.z != 0 ? s.z / as.z : 0};
  }
  Pose r;
  r.p[0] = round2(p.x), r.p[1] = round2(p.y), r.p[2] = round2(p.z);
  r.q[0] = round3(q.x), r.q[1] = round3(q.y), r.q[2] = round3(q.z), r.q[3] = round3(q.w);
  r.s[0] = round2(s.x), r.s[1] = round2(s.y), r.s[2] = round2(s.z);
  return r;
}

// Drawn while the object is active in the scene and something of it is enabled.
bool WorldView::shownNow(const SceneObject& o) const {
  // The order wheel, renderer, colliders matches describe, so visibility follows the component
  // whose shape was sent. An object with a disabled renderer counts as hidden even if its collider
  // is enabled.
  if (!o.activeInScene()) return false;
  if (const Torq_Wheel* wheel = o.component<Torq_Wheel>()) return wheel->isEnabled();
  if (const Renderer* r = o.component<Renderer>()) return r->isEnabled();
  for (const auto& c : o.components())
    if (const auto* col = dynamic_cast<const Collider*>(c.get()); col && col->isEnabled()) return true;
  return false;
}

// The object's shapes in its own space (before its scale): the renderer's box where it has one,
// else its colliders.
Json WorldView::describe(const SceneObject& o, const SceneObject* anchor) const {
  Json shapes = Json::array();
  bool trigger = false;
  std::string material;
  if (const Torq_Wheel* wheel = o.component<Torq_Wheel>()) {
    shapes.push_back({"wheel", vec(Vector3{}), round2(wheel->radius), round2(wheel->width)});
  } else if (const Renderer* r = o.component<Renderer>()) {
    shapes.push_back({"box", vec(r->center), vec(r->size)});
    material = r->material;
  } else {
    // Starts true and is ANDed over the colliders, so one solid collider among several triggers
    // makes the whole object solid. Objects drawn by wheel or renderer keep false.
    trigger = true;
    for (const auto& c : o.components()) {
      const auto* col = dynamic_cast<const Collider*>(c.get());
      if (!col) continue;
      trigger = trigger && col->isTrigger;
      if (const auto* b = dynamic_cast<const BoxCollider*>(col)) {
        shapes.push_back({"box", vec(b->center), vec(b->size)});
      } else if (const auto* s = dynamic_cast<const SphereCollider*>(col)) {
        shapes.push_back({"sphere", vec(s->center), round2(s->radius)});
      } else if (const auto* k = dynamic_cast<const CapsuleCollider*>(col)) {
        shapes.push_back({"capsule", vec(k->center), round2(k->radius), round2(k->height)});
      } else if (const auto* m = dynamic_cast<const MeshCollider*>(col)) {
        // The vertices go out as one flat list, three numbers each, so vertex 2 starts at entry 6.
        Json v = Json::array();
        for (const Vector3& p : m->vertices) {
          v.push_back(round2(p.x));
          v.push_back(round2(p.y));
          v.push_back(round2(p.z));
        }
        shapes.push_back({"mesh", v, m->indices});
      }
    }
  }
  const Pose p = poseOf(o, anchor);
  // A parent of 0 means no anchor, and the pose is then in world space. The ten pose numbers are
  // position, quaternion as x, y, z, w, then scale.
  return {{"id", o.serial()},
          {"parent", anchor ? anchor->serial() : 0},
          {"name", o.name()},
          {"tag", o.tag()},
          {"layer", o.layer()},
          {"role", roleOf(o)},
          {"trigger", trigger},
          {"material", material},
          {"shapes", shapes},
          {"pose", {p.p[0], p.p[1], p.p[2], p.q[0], p.q[1], p.q[2], p.q[3], p.s[0], p.s[1], p.s[2]}},
          {"shown", shownNow(o)}};
}

void WorldView::update(std::vector<std::string>& out, Json& frame) {
  World& w = world_;
  const uint64_t n = w.time().frameCount;
  const std::string scene = w.scenes().activeName();
  if (scene != scene_ || n >= nextScan_) {
    // Walking all components is the costly part, so it runs every 30 frames; the passes over
    // drawn_ below run on each call.
    nextScan_ = n + 30;
    // Every shaped object, inactive ones too: a course shows when it is switched on.
    std::vector<SceneObject*> shaped;
    auto add = [&](SceneObject& o) {
      // An object with several colliders can turn up many times. This drops only direct repeats;
      // the sort and unique below remove the rest, which needs equal pointers side by side.
      if (shaped.empty() || shaped.back() != &o) shaped.push_back(&o);
    };
    for (Renderer* r : w.findAll<Renderer>(true)) add(r->sceneObject());
    for (Torq_Wheel* k : w.findAll<Torq_Wheel>(true)) add(k->sceneObject());
    for (Collider* c : w.findAll<Collider>(true)) add(c->sceneObject());
    std::sort(shaped.begin(), shaped.end(), [](const SceneObject* a, const SceneObject* b) { return a->serial() < b->serial(); });
    shaped.erase(std::unique(shaped.begin(), shaped.end()), shaped.end());
    // Parents are created before their children, so an anchor comes before what it carries.
    std::map<const SceneObject*, bool> isShaped;
    for (const SceneObject* o : shaped) isShaped[o] = true;
    auto anchorOf = [&](const SceneObject& o) -> SceneObject* {
      // Ancestors without a shape are skipped, since the page was not told of them and could not
      // resolve their id.
      for (SceneObject* p = o.parent(); p; p = p->parent())
        if (isShaped.count(p)) return p;
      return nullptr;
    };
    if (scene != scene_) {
      // A scene loaded: the whole world once.
      scene_ = scene;
      drawn_.clear();
      Json objects = Json::array();
      for (SceneObject* o : shaped) {
        SceneObject* anchor = anchorOf(*o);
        objects.push_back(describe(*o, anchor));
        // Stores the same rounded pose and visibility that describe has just sent, so the passes
        // below find no difference and do not send them twice.
        drawn_[o->serial()] = Drawn{Ref<SceneObject>(o), Ref<SceneObject>(anchor), poseOf(*o, anchor), shownNow(*o)};
      }
      out.push_back(dump({{"type", "world"}, {"scene", scene}, {"objects", objects}}));
    } else {
      // Then only what came (spawned, a copy built) and went.
      Json added = Json::array(), removed = Json::array();
      std::map<uint64_t, Drawn> now;
      for (SceneObject* o : shaped) {
        SceneObject* anchor = anchorOf(*o);
        auto it = drawn_.find(o->serial());
        // The same object under the same anchor keeps its record, with the pose, spin and wreck
        // state last sent, so later comparisons carry on from there.
        if (it != drawn_.end() && it->second.object.get() == o && it->second.anchor.get() == anchor) {
          now[o->serial()] = it->second;
        } else {
          // New, or moved under another anchor: (re)sent whole.
          if (it != drawn_.end()) removed.push_back(o->serial());
          // An object that changed anchor is listed in both removed and added, so a reader must
          // apply the removals first or it would delete the new copy.
          added.push_back(describe(*o, anchor));
          now[o->serial()] = Drawn{Ref<SceneObject>(o), Ref<SceneObject>(anchor), poseOf(*o, anchor), shownNow(*o)};
        }
      }
      for (const auto& [id, d] : drawn_)
        if (!now.count(id)) removed.push_back(id);
      drawn_ = std::move(now);
      if (!added.empty()) frame["added"] = std::move(added);
      if (!removed.empty()) frame["removed"] = std::move(removed);
    }
  }

  Json poses = Json::array(), shown = Json::array();
  for (auto& [id, d] : drawn_) {
    const SceneObject* o = d.object.get();
    // An object whose handle has gone null counts as hidden at once; its id is listed as removed
    // at the next scan.
    bool now = o && shownNow(*o);
    if (now != d.shown) {
      d.shown = now;
      shown.push_back({id, now ? 1 : 0});
    }
    // Hidden objects keep their last sent pose in the record. One that moved while hidden is
    // compared, and sent, in the frame it shows again.
    if (!now) continue;
    Pose p = poseOf(*o, d.anchor.get());
    if (p == d.pose) continue;
    const bool rescaled = !std::equal(std::begin(p.s), std::end(p.s), std::begin(d.pose.s));
    Json e = {id, p.p[0], p.p[1], p.p[2], p.q[0], p.q[1], p.q[2], p.q[3]};
    // An entry has 8 values, or 11 when the scale changed too, so its length tells a reader which
    // it is.
    if (rescaled) e.insert(e.end(), {p.s[0], p.s[1], p.s[2]});
    poses.push_back(std::move(e));
    d.pose = p;
  }
  if (!poses.empty()) frame["poses"] = std::move(poses);
  if (!shown.empty()) frame["shown"] = std::move(shown);

  // Wheels turn as fast as the car's wheels do; a wrecked vehicle reads as wrecked.
  Json spins = Json::array(), wrecked = Json::array();
  const double dt = w.time().frameTime;
  for (auto& [id, d] : drawn_) {
    const SceneObject* o = d.object.get();
    if (!o || !d.shown) continue;
    if (const Torq_Wheel* wheel = o->component<Torq_Wheel>()) {
      // Revolutions per minute over 60 are turns per second, times 2 pi radians, times the frame's
      // seconds: 60 rpm over 0.02 s adds about 0.126. The unrounded sum is kept, so slow turning
      // still adds up, and fmod keeps it within one turn.
      d.spin = std::fmod(d.spin + wheel->wheelRPM() / 60.0 * 2 * kPi * dt, 2 * kPi);
      double sent = round2(d.spin);
      if (sent != d.spinSent) {
        d.spinSent = sent;
        spins.push_back({id, sent});
      }
    }
    if (const DamgerOnMyCar* damage = o->component<DamgerOnMyCar>()) {
      // Records start as not wrecked, so an intact vehicle sends nothing, and one whose health
      // rises above 0 again sends a 0.
      bool now = damage->currentHealth <= 0;
      if (now != d.wrecked) {
        d.wrecked = now;
        wrecked.push_back({id, now ? 1 : 0});
      }
    }
  }
  if (!spins.empty()) frame["spins"] = std::move(spins);
  if (!wrecked.empty()) frame["wrecked"] = std::move(wrecked);

  // The camera the player sees through: of the cameras on, the one drawn last, on top of the
  // others (the follow camera switched on over the character's, a cut-scene camera over both).
  const Camera* c = nullptr;
  for (const Camera* k : w.findAll<Camera>())
    if (k->isEnabled()) c = k;
  if (c) {
    const Pose p = poseOf(c->sceneObject(), nullptr);
    Json cam = {p.p[0], p.p[1], p.p[2], p.q[0], p.q[1], p.q[2], p.q[3], round2(c->fieldOfView()),
                round2(c->nearClipPlane()), round2(c->farClipPlane()), c->sceneObject().name()};
    // Compared as text after rounding, and sent whole when anything differs. With no camera
    // enabled nothing is sent.
    if (std::string s = dump(cam); s != camSent_) {
      camSent_ = s;
      frame["cam"] = std::move(cam);
    }
  }
  if (const std::string& sky = SceneLook::of(w).skybox; sky != skySent_) {
    skySent_ = sky;
    frame["sky"] = sky;
  }
}

}  // namespace cd::serve
