/*
 * Tests flat circles and turned boxes for overlap once per fixed step and tells components what
 * began or ended. Colliders join the world's list when enabled and leave it, along with their
 * touching pairs, when disabled. The step first measures how far each centre moved, then tests the
 * pairs, compares them with those of the step before and only then runs callbacks. That order
 * matters: collision reports read the velocities just measured, and callbacks may disable or
 * destroy colliders.
 */
#include "platform/physics2d.h"

#include <algorithm>
#include <cmath>

#include "platform/contact_notify.h"
#include "platform/world.h"

namespace cd {

namespace {

Vector2 flat(Vector3 v) { return {v.x, v.y}; }
float dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

// The plane's axes of a transform: its x and y directions projected onto the plane.
void planeAxes(const Transform& t, Vector2& x, Vector2& y) {
  // Only the turn about z counts: at 90 degrees x becomes (0, 1) and y becomes (-1, 0).
  float angle = t.rotation().eulerAngles().z * kDeg2Rad;
  x = {std::cos(angle), std::sin(angle)};
  y = {-std::sin(angle), std::cos(angle)};
}

// Half the length of the box's shadow on a unit axis. Half extents (2, 1) turned 45 degrees and
// cast on world x give 2 * 0.707 + 1 * 0.707, about 2.12.
float projectedRadius(const Vector2& axisX, const Vector2& axisY, Vector2 half, Vector2 on) {
  return half.x * std::fabs(dot(axisX, on)) + half.y * std::fabs(dot(axisY, on));
}


}  // namespace

// --- colliders

Body2D* Collider2D::attachedBody() const { return sceneObject().componentInParent<Body2D>(); }

Vector2 Collider2D::centreNow() const { return shape().centre; }

void Collider2D::enabled() {
  Physics2D& ph = Physics2D::of(world());
  if (std::find(ph.colliders_.begin(), ph.colliders_.end(), Ref<Collider2D>(this)) == ph.colliders_.end())
    ph.colliders_.emplace_back(this);
  // Makes the next step report zero velocity instead of a jump from wherever the collider was last
  // measured.
  placed_ = false;
}

void Collider2D::disabled() {
  // Leaving without an exit, as a deactivated 3D collider does.
  Physics2D& ph = Physics2D::of(world());
  // Pairs dropped here can't show up as left in the next step, and an overlap after re-enabling
  // counts as entered again.
  std::erase_if(ph.touching_, [this](const Physics2D::Pair& p) { return p.a.get() == this || p.b.get() == this; });
  std::erase(ph.colliders_, Ref<Collider2D>(this));
}

Collider2D::Shape CircleCollider2D::shape() const {
  const Transform& t = transform();
  Vector3 s = t.worldScale();
  Vector2 ax, ay;
  planeAxes(t, ax, ay);
  Shape sh;
  sh.centre = flat(t.position()) + ax * (offset.x * s.x) + ay * (offset.y * s.y);
  // A circle stays round under uneven scale by taking the larger factor: radius 0.5 at scale (2,
  // -3) becomes 1.5.
  sh.radius = radius * std::max(std::fabs(s.x), std::fabs(s.y));
  sh.axisX = ax;
  sh.axisY = ay;
  return sh;
}

Collider2D::Shape BoxCollider2D::shape() const {
  const Transform& t = transform();
  Vector3 s = t.worldScale();
  Shape sh;
  planeAxes(t, sh.axisX, sh.axisY);
  sh.centre = flat(t.position()) + sh.axisX * (offset.x * s.x) + sh.axisY * (offset.y * s.y);
  // The radius stays 0, which is how overlaps() tells a box from a circle. Mirroring leaves the
  // extents positive, while the offset above keeps its sign and changes sides.
  sh.half = {std::fabs(size.x * s.x) * 0.5f, std::fabs(size.y * s.y) * 0.5f};
  return sh;
}

// --- the world

Physics2D::Physics2D(World& world) : world_(world) {
  world_.addPhysicsStep([this](float dt) { step(dt); });
}

Physics2D& Physics2D::of(World& world) { return world.service<Physics2D>(); }

bool Physics2D::overlaps(const Collider2D& ca, const Collider2D& cb) {
  Collider2D::Shape a = ca.shape(), b = cb.shape();
  Vector2 d = b.centre - a.centre;
  if (a.radius > 0 && b.radius > 0) return dot(d, d) <= (a.radius + b.radius) * (a.radius + b.radius);
  if (a.radius > 0 || b.radius > 0) {
    const Collider2D::Shape& box = a.radius > 0 ? b : a;
    const Collider2D::Shape& circle = a.radius > 0 ? a : b;
    Vector2 rel = circle.centre - box.centre;
    // Clamping the circle's centre to the box gives the box's nearest point. With half extents (1,
    // 1), a centre at (3, 0) clamps to (1, 0); the gap of 2 just touches a circle of radius 2.
    float lx = std::clamp(dot(rel, box.axisX), -box.half.x, box.half.x);
    float ly = std::clamp(dot(rel, box.axisY), -box.half.y, box.half.y);
    Vector2 nearest = box.centre + box.axisX * lx + box.axisY * ly;
    Vector2 gap = circle.centre - nearest;
    return dot(gap, gap) <= circle.radius * circle.radius;
  }
  // Two boxes: separated along one of the four axes, or overlapping.
  for (Vector2 axis : {a.axisX, a.axisY, b.axisX, b.axisY}) {
    float reach = projectedRadius(a.axisX, a.axisY, a.half, axis) + projectedRadius(b.axisX, b.axisY, b.half, axis);
    if (std::fabs(dot(d, axis)) > reach) return false;
  }
  return true;
}

void Physics2D::step(float dt) {
  // The loops below dereference every entry unchecked, so dead ones must go first.
  std::erase_if(colliders_, [](const Ref<Collider2D>& c) { return !c || !c->activeAndEnabled(); });
  for (const Ref<Collider2D>& r : colliders_) {
    Collider2D& c = *r;
    Vector2 now = c.centreNow();
    // A move of 0.1 in a step of 0.02 s gives 5 units per second.
    c.velocity_ = c.placed_ ? (now - c.lastCentre_) * (1.f / dt) : Vector2{};
    c.lastCentre_ = now;
    c.placed_ = true;
  }

  // Who touches whom now, in the order the colliders were enabled.
  std::vector<Pair> now;
  for (std::size_t i = 0; i < colliders_.size(); ++i) {
    Collider2D& a = *colliders_[i];
    Body2D* ra = a.attachedBody();
    for (std::size_t j = i + 1; j < colliders_.size(); ++j) {
      Collider2D& b = *colliders_[j];
      Body2D* rb = b.attachedBody();
      if ((!ra && !rb) || (ra && ra == rb)) continue;
      if (overlaps(a, b)) now.push_back({&a, &b, a.isTrigger || b.isTrigger});
    }
  }
  // Comparing in order is enough: the list keeps its order between steps, so a lasting pair comes
  // up the same way round.
  auto same = [](const Pair& p, const Pair& q) { return p.a == q.a && p.b == q.b; };
  std::vector<Pair> entered, left;
  for (const Pair& p : now)
    if (std::none_of(touching_.begin(), touching_.end(), [&](const Pair& q) { return same(p, q); }))
      entered.push_back(p);
  for (const Pair& p : touching_)
    if (std::none_of(now.begin(), now.end(), [&](const Pair& q) { return same(p, q); })) left.push_back(p);
  // Stored before the callbacks, which may erase from touching_ through disabled(); the loops
  // below walk their own lists.
  touching_ = std::move(now);

  for (const Pair& p : entered) {
    if (!p.a || !p.b) continue;
    if (p.trigger) {
      notifyContact(*p.a, [&](Component& k) {
        if (p.b) k.triggerEntered2D(*p.b);
      });
      if (p.a && p.b)
        notifyContact(*p.b, [&](Component& k) {
          if (p.a) k.triggerEntered2D(*p.a);
        });
      continue;
    }
    auto side = [](Collider2D& self, Collider2D& other) {
      Collision2D c{&other, &other.sceneObject(), other.attachedBody(), self.velocity() - other.velocity()};
      Ref<Collider2D> otherRef(&other);
      notifyContact(self, [&](Component& k) {
        if (otherRef) k.collided2D(c);
      });
    };
    side(*p.a, *p.b);
    if (p.a && p.b) side(*p.b, *p.a);
  }
  for (const Pair& p : left) {
    // Only trigger pairs report an exit, judged by the flag stored when the pair was last found
    // overlapping.
    if (!p.trigger || !p.a || !p.b) continue;
    notifyContact(*p.a, [&](Component& k) {
      if (p.b) k.triggerExited2D(*p.b);
    });
    if (p.a && p.b)
      notifyContact(*p.b, [&](Component& k) {
        if (p.a) k.triggerExited2D(*p.a);
      });
  }
}

}  // namespace cd
