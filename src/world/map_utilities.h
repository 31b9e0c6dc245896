// Scene utilities that wire objects to the minimap and navigation-marker packages.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class MinimapRenderer;
class MinimapRoute;
class NavigationMarkerSystem;

// Highlights the minimap item on its own object while enabled.
class AddtoMap : public Component {
  CD_COMPONENT(AddtoMap)
 public:
  Ref<MinimapRenderer> addToList;

 protected:
  void onEnable() override;
  void onDisable() override;
};

// Makes its own object the route's destination while enabled.
class SetMapRoute : public Component {
  CD_COMPONENT(SetMapRoute)
 public:
  Ref<MinimapRoute> setEndPoint;
  Ref<GameObject> originalDestinationPoint;

 protected:
  void onEnable() override;
  void onDisable() override;
};

// Points the navigation-marker HUD at a camera and a player when enabled.
class HudEnableData : public Component {
  CD_COMPONENT(HudEnableData)
 public:
  Ref<NavigationMarkerSystem> MyObjects;
  Ref<Component> Camera;   // a component on the player camera's object
  Ref<Component> MyPlyer;  // a component on the player's object

 protected:
  void onEnable() override;
};

}  // namespace cd
