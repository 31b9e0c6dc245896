#include "world/map_utilities.h"

#include "platform/packages/minimap.h"
#include "platform/packages/navigation_markers.h"
#include "platform/presentation.h"

namespace cd {

void AddtoMap::onEnable() {
  MinimapItem* marker = getComponent<MinimapItem>();
  if (MinimapRenderer* r = addToList.get(); r && marker) r->addItem(marker);
}

void AddtoMap::onDisable() {
  MinimapItem* marker = getComponent<MinimapItem>();
  if (MinimapRenderer* r = addToList.get(); r && marker) r->removeItem(marker);
}

void SetMapRoute::onEnable() {
  MinimapRoute* route = setEndPoint.get();
  if (!route) return;
  originalDestinationPoint = route->destination();
  route->setDestination(&gameObject());
  route->computeAndShow();
}

void SetMapRoute::onDisable() {
  MinimapRoute* route = setEndPoint.get();
  if (!route) return;
  route->setDestination(originalDestinationPoint.get());
  if (originalDestinationPoint) route->computeAndShow();
}

void HudEnableData::onEnable() {
  NavigationMarkerSystem* hud = MyObjects.get();
  if (!hud) return;
  if (Component* c = Camera.get()) hud->setPlayerCamera(c->gameObject().getComponent<cd::Camera>());
  if (Component* p = MyPlyer.get()) hud->setPlayer(&p->gameObject());
}

}  // namespace cd
