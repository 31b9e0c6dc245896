// The navigation-marker HUD, headless: markers on scene objects that the HUD points at, with the
// distance from the player and where on the screen the player camera sees them. One system per
// world does the work after every frame's updates; the game re-points its player camera and player
// object as the player changes vehicle. Nothing is drawn; each marker keeps what the HUD would show.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/presentation.h"
#include "platform/ui.h"

namespace cd {

class NavigationMarker;

class NavigationMarkerSystem : public Component {
  CD_COMPONENT(NavigationMarkerSystem)
 public:
  // The world's system: the first one created that still exists.
  static NavigationMarkerSystem* of(World& world);

  Camera* playerCamera() const { return camera_.get(); }
  void setPlayerCamera(Camera* c) { camera_ = c; }
  SceneObject* player() const { return player_.get(); }
  void setPlayer(SceneObject* o) { player_ = o; }

  float edgeMargin = 40.f;  // pixels kept between an off-screen marker and the screen's edge

  // The markers that are active and enabled, in the order they were enabled.
  std::vector<NavigationMarker*> markers() const;

  // Brings every marker up to date now; the system does this after every frame's updates.
  void refresh();

 protected:
  void created() override;
  void disabled() override;
  void afterFrame() override;

 private:
  Ref<Camera> camera_;
  Ref<SceneObject> player_;
};

class NavigationMarker : public Component {
  CD_COMPONENT(NavigationMarker)
 public:
  std::string icon;
  Ref<Text> distanceLabel;   // optional: shows the distance as "125 m"
  float hideWithin = 0.f;    // hidden when the player is this close (metres); 0 never
  float hideBeyond = 0.f;    // hidden when the player is farther; 0 never

  // As of the last refresh. Without a system, a player or while off, the marker is not visible and
  // its distance reads -1.
  float distance() const { return distance_; }
  bool visible() const { return visible_; }
  // In front of the player camera and inside the screen.
  bool onScreen() const { return onScreen_; }
  // Pixels, origin bottom-left; an off-screen marker sits on the screen's edge in its direction.
  Vector2 screenPosition() const { return screen_; }

 protected:
  void enabled() override;
  void disabled() override;

 private:
  friend class NavigationMarkerSystem;
  void clear();

  float distance_ = -1.f;
  bool visible_ = false;
  bool onScreen_ = false;
  Vector2 screen_;
};

// NavigationMarkerSystem.refresh.
void registerNavigationMarkerOperations(OperationRegistry& registry);

}  // namespace cd
