/*
 * Enable and disable hooks register a map marker, redirect a route or hand the HUD its camera and
 * player, while the map controller's opened and closed hooks switch the game's pace together with
 * the map's objects. Scene references are tested before use, so a scene may leave some unset.
 */
#include "world/map_utilities.h"
#include "gameplay/paces.h"

#include "ads/ads_package_handler.h"
#include "gameplay/keys.h"
#include "platform/packages/navigation_markers.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {

void AddtoMap::enabled() {
  MinimapItem* marker = component<MinimapItem>();
  if (MinimapRenderer* r = addToList.get(); r && marker) r->addItem(marker);
}

void AddtoMap::disabled() {
  MinimapItem* marker = component<MinimapItem>();
  if (MinimapRenderer* r = addToList.get(); r && marker) r->removeItem(marker);
}

void SetMapRoute::enabled() {
  MinimapRoute* route = setEndPoint.get();
  if (!route) return;
  // Has to be read before the overwrite below; afterwards it would give this object, and
  // disabled() would have nothing to restore.
  originalDestinationPoint = route->destination();
  route->setDestination(&sceneObject());
  route->computeAndShow();
}

void SetMapRoute::disabled() {
  MinimapRoute* route = setEndPoint.get();
  if (!route) return;
  route->setDestination(originalDestinationPoint.get());
  // With no earlier destination, or one destroyed since, the route's destination is cleared and
  // nothing is computed.
  if (originalDestinationPoint) route->computeAndShow();
}

void HudEnableData::enabled() {
  NavigationMarkerSystem* hud = MyObjects.get();
  if (!hud) return;
  // The qualified cd::Camera names the component type; plain Camera would mean the member of that
  // name.
  if (Component* c = Camera.get()) hud->setPlayerCamera(c->sceneObject().component<cd::Camera>());
  if (Component* p = MyPlyer.get()) hud->setPlayer(&p->sceneObject());
}

void fullScreenMapController::opened() {
  // Must be matched by the close under the same key in closed().
  world().pace().open(paces::fullScreenMap);
  if (SceneObject* map = fullScreenMapObj.get()) map->setActive(true);
  if (MinimapCamera* cam = playerMinimapCamera.get()) cam->sceneObject().setActive(true);
}

void fullScreenMapController::closed() {
  world().pace().close(paces::fullScreenMap);
  if (SceneObject* map = fullScreenMapObj.get()) map->setActive(false);
  if (MinimapCamera* cam = playerMinimapCamera.get()) cam->sceneObject().setActive(false);
  // opened() has no counterpart to this: it leaves the cursor's object as it finds it.
  if (MinimapItem* c = cursor.get()) c->sceneObject().setActive(false);
  showAD();
}

void fullScreenMapController::showAD() {
  AdsPackageHandler* ads = AdsPackageHandler::find(world());
  if (!ads) return;
  ads->ShowInt({}, false);
  // Reached only when a handler exists, and written without waiting to learn how the request went.
  world().prefs().setInt(std::string(keys::loadInterstitialAD), 5);
}

void registerMapUtilityOperations(OperationRegistry& ops) {
  // Bound to the public wrappers, which go through the base class's open and close; the opened and
  // closed hooks are protected.
  ops.add<fullScreenMapController>("open", &fullScreenMapController::openMap);
  ops.add<fullScreenMapController>("close", &fullScreenMapController::closeMap);
  ops.add<fullScreenMapController>("showAD", &fullScreenMapController::showAD);
}

}  // namespace cd
