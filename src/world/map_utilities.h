// Scene utilities that wire objects to the minimap and navigation-marker packages.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/packages/minimap.h"

namespace cd {

class NavigationMarkerSystem;
class OperationRegistry;

// Highlights the minimap item on its own object while enabled.
class AddtoMap : public Component {
  CD_COMPONENT(AddtoMap)
 public:
  Ref<MinimapRenderer> addToList;

 protected:
  void enabled() override;
  void disabled() override;
};

// Makes its own object the route's destination while enabled.
class SetMapRoute : public Component {
  CD_COMPONENT(SetMapRoute)
 public:
  Ref<MinimapRoute> setEndPoint;
  Ref<SceneObject> originalDestinationPoint;

 protected:
  void enabled() override;
  void disabled() override;
};

// Points the navigation-marker HUD at a camera and a player when enabled.
class HudEnableData : public Component {
  CD_COMPONENT(HudEnableData)
 public:
  Ref<NavigationMarkerSystem> MyObjects;
  Ref<Component> Camera;   // a component on the player camera's object
  Ref<Component> MyPlyer;  // a component on the player's object

 protected:
  void enabled() override;
};

// The full-screen map: opening it slows the game to a tenth, closing it brings the game back and
// requests an interstitial.
class fullScreenMapController : public MapController {
  CD_COMPONENT(fullScreenMapController)
 public:
  Ref<SceneObject> fullScreenMapObj;
  Ref<MinimapCamera> playerMinimapCamera;
  Ref<MinimapItem> cursor;

  void showAD();
  void openMap() { open(); }
  void closeMap() { close(); }

 protected:
  void opened() override;
  void closed() override;
};

void registerMapUtilityOperations(OperationRegistry& ops);

}  // namespace cd
