// The minimap, headless: cameras that look down on the world from their object, items (markers)
// shown on the map, a renderer that shows one camera's view with its highlighted items, a route
// drawn between two scene nodes, and the full-screen map controller that games extend. Nothing is
// drawn; what the map would show is there to read (`MinimapRenderer::blips`, `MinimapRoute::points`).
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"

namespace cd {

// A top-down view centred on its own object.
class MinimapCamera : public Component {
  CD_COMPONENT(MinimapCamera)
 public:
  float viewRadius = 60.f;       // metres from the centre to the map's edge
  bool rotateWithHeading = true;  // the map turns so that the object's heading points up

  // Where a world position falls on the map: (0, 0) at the centre, the edge at length 1, x to the
  // right and y up the map.
  Vector2 worldToMap(Vector3 world) const;
  bool inView(Vector3 world) const;
};

// A marker on the map: an item that can be highlighted.
class MinimapItem : public Component {
  CD_COMPONENT(MinimapItem)
 public:
  std::string icon;
  Color color = Color::white();
  float size = 1.f;
  bool clampToBorder = false;  // stays on the rim when out of view instead of vanishing
};

struct MinimapBlip {
  MinimapItem* item = nullptr;
  Vector2 mapPosition;   // as MinimapCamera::worldToMap, clamped to the rim for a clamped item
  bool onBorder = false;
};

class MinimapRenderer : public Component {
  CD_COMPONENT(MinimapRenderer)
 public:
  // Which minimap camera it shows; none shows nothing.
  MinimapCamera* camera() const { return camera_.get(); }
  void setCamera(MinimapCamera* c) { camera_ = c; }

  // Items to highlight, in the order added. Adding none or one already there does nothing; both
  // report whether the list changed. Destroyed items drop out by themselves.
  bool addItem(MinimapItem* item);
  bool removeItem(MinimapItem* item);
  bool hasItem(const MinimapItem* item) const;
  std::vector<MinimapItem*> items() const;

  // What the map shows now: the listed items that are active and enabled and in the camera's view
  // (or clamped to its rim). Empty without a camera or while the renderer is not active.
  std::vector<MinimapBlip> blips() const;

 private:
  Ref<MinimapCamera> camera_;
  std::vector<Ref<MinimapItem>> items_;
};

// A route between two scene nodes, drawn on the map once computed and shown. The route is a
// straight line; while shown it follows its two ends as they move, and is taken off the map when
// either end is destroyed.
class MinimapRoute : public Component {
  CD_COMPONENT(MinimapRoute)
 public:
  SceneObject* startingPoint() const { return start_.get(); }
  void setStartingPoint(SceneObject* o) { start_ = o; }
  SceneObject* destination() const { return destination_.get(); }
  void setDestination(SceneObject* o) { destination_ = o; }

  // Computes the route and shows it; without both ends it writes a warning and clears the route
  // (`shown()` tells which happened).
  void computeAndShow();
  void hide();
  bool shown() const { return shown_; }
  // The polyline from the starting point to the destination; empty when not shown.
  const std::vector<Vector3>& points() const { return points_; }
  float length() const;
  // How many times the route has been computed.
  int computeCount() const { return computeCount_; }

 protected:
  void afterFrame() override;

 private:
  void compute();

  Ref<SceneObject> start_;
  Ref<SceneObject> destination_;
  std::vector<Vector3> points_;
  bool shown_ = false;
  int computeCount_ = 0;
};

// The full-screen map: open or closed. Games derive from it and react in `opened` / `closed`,
// which run only when the state changes.
class MapController : public Component {
  CD_COMPONENT(MapController)
 public:
  void open();
  void close();
  void toggle() { isOpen() ? close() : open(); }
  bool isOpen() const { return open_; }

 protected:
  virtual void opened() {}
  virtual void closed() {}

 private:
  bool open_ = false;
};

// MinimapRoute.computeAndShow / hide; MapController.open / close / toggle.
void registerMinimapOperations(OperationRegistry& registry);

}  // namespace cd
