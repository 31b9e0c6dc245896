/*
 * Turns world positions into map coordinates and decides what a minimap would show, without
 * drawing anything. The renderer asks its camera to project each listed item's position, and
 * returns the ones inside the unit circle, plus those pinned to its rim. A route holds a straight
 * two-point line that is rebuilt after each frame while shown, so it follows moving ends. The
 * full-screen map is a plain open/closed flag with hooks on change.
 */
#include "platform/packages/minimap.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace cd {

Vector2 MinimapCamera::worldToMap(Vector3 world) const {
  Vector3 d = world - transform().position();
  Vector2 flat{d.x, d.z};
  if (rotateWithHeading) {
    // Turn by minus the heading so that the object's forward points up the map.
    float yaw = transform().eulerAngles().y * kDeg2Rad;
    // A heading of 90 degrees gives c = 0 and s = 1, so a point 30 m along +x becomes (0, 30),
    // which is (0, 0.5) on a map of radius 60.
    float c = std::cos(yaw), s = std::sin(yaw);
    flat = {flat.x * c - flat.y * s, flat.x * s + flat.y * c};
  }
  // Keeps a zero or negative radius from dividing by zero or flipping the map.
  float r = std::max(viewRadius, 1e-3f);
  return {flat.x / r, flat.y / r};
}

bool MinimapCamera::inView(Vector3 world) const { return worldToMap(world).magnitude() <= 1.f; }

bool MinimapRenderer::addItem(MinimapItem* item) {
  if (!item || hasItem(item)) return false;
  items_.emplace_back(item);
  return true;
}

bool MinimapRenderer::removeItem(MinimapItem* item) {
  if (!item) return false;
  auto before = items_.size();
  std::erase_if(items_, [item](const Ref<MinimapItem>& r) { return r.get() == item; });
  return items_.size() != before;
}

bool MinimapRenderer::hasItem(const MinimapItem* item) const {
  return item && std::any_of(items_.begin(), items_.end(), [item](const Ref<MinimapItem>& r) { return r.get() == item; });
}

std::vector<MinimapItem*> MinimapRenderer::items() const {
  std::vector<MinimapItem*> out;
  // References whose item is gone stay in items_ and are skipped here.
  for (const auto& r : items_)
    if (MinimapItem* i = r.get()) out.push_back(i);
  return out;
}

std::vector<MinimapBlip> MinimapRenderer::blips() const {
  std::vector<MinimapBlip> out;
  MinimapCamera* cam = camera();
  if (!cam || !activeAndEnabled()) return out;
  for (MinimapItem* item : items()) {
    if (!item->activeAndEnabled()) continue;
    Vector2 p = cam->worldToMap(item->transform().position());
    float m = p.magnitude();
    if (m <= 1.f) {
      out.push_back({item, p, false});
    } else if (item->clampToBorder) {
      // Here m is above 1, so the division is sound and keeps the direction: (3, 4) has length 5
      // and lands at (0.6, 0.8).
      out.push_back({item, p * (1.f / m), true});
    }
  }
  return out;
}

// --- route

void MinimapRoute::compute() {
  points_.clear();
  SceneObject* a = start_.get();
  SceneObject* b = destination_.get();
  if (!a || !b) return;
  points_ = {a->transform().position(), b->transform().position()};
}

void MinimapRoute::computeAndShow() {
  // Counts calls to this method; the refresh in afterFrame() goes straight to compute() and leaves
  // the count alone.
  ++computeCount_;
  if (!start_ || !destination_) {
    world().log().warning("MinimapRoute on " + sceneObject().path() + ": no " +
                          (start_ ? "destination" : "starting point") + " to route between");
    points_.clear();
    shown_ = false;
    return;
  }
  compute();
  shown_ = true;
}

void MinimapRoute::hide() {
  shown_ = false;
  points_.clear();
}

float MinimapRoute::length() const {
  float total = 0.f;
  for (std::size_t i = 1; i < points_.size(); ++i) total += Vector3::distance(points_[i - 1], points_[i]);
  return total;
}

void MinimapRoute::afterFrame() {
  if (!shown_) return;
  if (!start_ || !destination_) {
    hide();
    return;
  }
  compute();
}

// --- map controller

void MapController::open() {
  if (open_) return;
  // Set before the hook runs, so isOpen() is already true inside opened() and a nested open()
  // returns at once.
  open_ = true;
  opened();
}

void MapController::close() {
  if (!open_) return;
  open_ = false;
  closed();
}

void registerMinimapOperations(OperationRegistry& registry) {
  registry.add<MinimapRoute>("computeAndShow", &MinimapRoute::computeAndShow);
  registry.add<MinimapRoute>("hide", &MinimapRoute::hide);
  registry.add<MapController>("open", &MapController::open);
  registry.add<MapController>("close", &MapController::close);
  registry.add<MapController>("toggle", &MapController::toggle);
}

}  // namespace cd
