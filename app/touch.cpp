/*
 * Decides what a player could see, touch or press, giving the obstacle as text or an empty string
 * for none. The checks build on each other: pressing requires touching, and touching requires
 * seeing.
 */
#include "touch.h"

#include "platform/sdk/ads.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

std::string hiddenReason(World& world, const SceneObject& o) {
  if (!o.activeInScene()) return "it inactive";
  for (const SceneObject* g = &o; g; g = g->parent()) {
    Vector3 s = g->transform().localScale();
    // A zero on any ancestor flattens everything below it, so the walk goes up to the root; z is
    // not considered.
    if (s.x == 0 || s.y == 0) return g == &o ? "it scaled to 0" : "it scaled to 0 by " + g->path();
  }
  if (world.service<sdk::AdSimulation>().fullScreenOpen() > 0) return "it covered by an open full-screen ad";
  return {};
}

std::string pressableReason(World& world, const std::string& path, Button*& button) {
  SceneObject* g = world.findPath(path);
  // Set before the checks, so the caller may receive a button along with a reason.
  button = g ? g->component<Button>() : nullptr;
  if (!g) return "no such object";
  if (!button) return "an object without a button";
  if (std::string why = touchableReason(world, *g, *button); !why.empty()) return why;
  if (!button->interactable()) return "it not interactable";
  return {};
}

std::string touchableReason(World& world, const SceneObject& o, const UIBehaviour& ui) {
  if (std::string why = hiddenReason(world, o); !why.empty()) return why;
  if (!ui.isEnabled()) return "its control disabled";
  return {};
}

bool visibleToPlayer(World& world, const Component& c) {
  return c.isEnabled() && hiddenReason(world, c.sceneObject()).empty();
}

}  // namespace cd
