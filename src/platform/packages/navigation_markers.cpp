/*
 * Works out, for each enabled marker, the player's distance, whether it should be shown and where
 * on the screen it belongs. Markers add and remove themselves in a per-world list as they are
 * enabled and disabled; the system walks that list after every frame's updates and writes the
 * results straight into the markers. A marker's world position is turned into camera space,
 * divided by depth, and either mapped to pixels or pushed to the screen's edge. Without a player,
 * or with the system off, markers are cleared instead.
 */
#include "platform/packages/navigation_markers.h"

#include <algorithm>
#include <cmath>

#include "platform/presentation.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

namespace {
// The enabled markers of a world, in the order they were enabled.
struct NavigationMarkerList {
  std::vector<Ref<NavigationMarker>> markers;
};
}  // namespace

NavigationMarkerSystem* NavigationMarkerSystem::of(World& world) {
  Ref<NavigationMarkerSystem>& slot = world.instance<NavigationMarkerSystem>();
  // Looks the system up once the remembered one is gone or was never set, and keeps the result in
  // the world's slot for later calls.
  if (!slot) slot = world.findFirst<NavigationMarkerSystem>(true);
  return slot.get();
}

void NavigationMarkerSystem::created() {
  Ref<NavigationMarkerSystem>& slot = world().instance<NavigationMarkerSystem>();
  if (!slot) slot = this;
}

std::vector<NavigationMarker*> NavigationMarkerSystem::markers() const {
  std::vector<NavigationMarker*> out;
  for (const auto& r : world().service<NavigationMarkerList>().markers)
    if (NavigationMarker* m = r.get(); m && m->activeAndEnabled()) out.push_back(m);
  return out;
}

void NavigationMarkerSystem::disabled() {
  for (NavigationMarker* m : markers()) m->clear();
}

void NavigationMarkerSystem::afterFrame() { refresh(); }

void NavigationMarkerSystem::refresh() {
  auto& list = world().service<NavigationMarkerList>().markers;
  std::erase_if(list, [](const Ref<NavigationMarker>& r) { return !r; });
  SceneObject* p = player();
  Camera* cam = playerCamera();
  const Screen& screen = world().service<Screen>();
  auto w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  for (NavigationMarker* m : markers()) {
    if (!activeAndEnabled() || !p) {
      m->clear();
      continue;
    }
    Vector3 at = m->transform().position();
    m->distance_ = Vector3::distance(p->transform().position(), at);
    // Distance limits decide this flag alone; being off screen does not hide a marker.
    m->visible_ = !(m->hideWithin > 0.f && m->distance_ <= m->hideWithin) &&
                  !(m->hideBeyond > 0.f && m->distance_ > m->hideBeyond);
    if (Text* label = m->distanceLabel.get())
      label->setText(std::to_string(static_cast<long>(std::lround(m->distance_))) + " m");

    // Defaults that stand when there is no camera: off screen, at the centre.
    m->onScreen_ = false;
    m->screen_ = {w / 2, h / 2};
    if (!cam) continue;
    // Into the camera's space, then onto the screen.
    Vector3 local = cam->transform().rotation().inverse() * (at - cam->transform().position());
    float tanHalf = std::tan(cam->fieldOfView() * 0.5f * kDeg2Rad);
    float aspect = h > 0 ? w / h : 1.f;
    bool inFront = local.z > 1e-4f;
    float depth = inFront ? local.z : std::max(-local.z, 1e-4f);
    // Both run from -1 to 1 across the view, whatever the screen size.
    float nx = local.x / (depth * tanHalf * aspect), ny = local.y / (depth * tanHalf);
    if (!inFront) {
      // Behind the camera: point the marker the way the player would have to turn.
      nx = -nx;
      ny = -ny;
      // A target dead behind gives 0, 0, which has no direction to scale; it goes to the right
      // edge.
      if (std::fabs(nx) < 1.f && std::fabs(ny) < 1.f) nx = nx < 0 ? -1.f : 1.f;
    }
    if (inFront && std::fabs(nx) <= 1.f && std::fabs(ny) <= 1.f) {
      m->onScreen_ = true;
      m->screen_ = {(nx + 1.f) * 0.5f * w, (ny + 1.f) * 0.5f * h};
      continue;
    }
    // Off screen: on the edge, along the direction from the centre.
    float ex = std::max(w / 2 - edgeMargin, 0.f), ey = std::max(h / 2 - edgeMargin, 0.f);
    float dx = nx * w / 2, dy = ny * h / 2;
    // The smaller factor meets the nearer edge first. On a 1920 by 1080 screen with margin 40, nx
    // = 2 and ny = 0 give dx = 1920, ex = 920 and x = 960 + 920 = 1880.
    float scale = std::min(dx != 0 ? ex / std::fabs(dx) : 1e9f, dy != 0 ? ey / std::fabs(dy) : 1e9f);
    m->screen_ = {w / 2 + dx * scale, h / 2 + dy * scale};
  }
}

void NavigationMarker::enabled() {
  auto& list = world().service<NavigationMarkerList>().markers;
  if (std::none_of(list.begin(), list.end(), [this](const Ref<NavigationMarker>& r) { return r.get() == this; }))
    list.emplace_back(this);
}

void NavigationMarker::disabled() {
  auto& list = world().service<NavigationMarkerList>().markers;
  std::erase_if(list, [this](const Ref<NavigationMarker>& r) { return !r || r.get() == this; });
  clear();
}

void NavigationMarker::clear() {
  distance_ = -1.f;
  visible_ = false;
  onScreen_ = false;
}

void registerNavigationMarkerOperations(OperationRegistry& registry) {
  registry.add<NavigationMarkerSystem>("refresh", &NavigationMarkerSystem::refresh);
}

}  // namespace cd
