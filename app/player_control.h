// What the play command moves and drives: the character on foot, else the vehicle in use.
#pragma once

#include <optional>
#include <string>

#include "platform/handle.h"
#include "platform/math.h"
#include "script.h"

namespace cd {

class SceneObject;
class UIBehaviour;
class World;

// What a command expected and found instead; `found` empty when it worked.
struct Refusal {
  std::string expected, found;
};

class PlayerControl {
 public:
  explicit PlayerControl(World& world) : world_(world) {}

  // Each returns empty on success, else what was found instead (for `expected …, found …`).
  std::string enter(const script::Enter& what);
  std::string leave();
  // Drives as a player's fingers would, through the controls the vehicle's HUD shows: holds its
  // buttons, drags the steering wheel or the stick, tilts the device.
  Refusal drive(const script::Drive& inputs);
  // The player's position, for `expect near|far player`.
  std::optional<Vector3> position(std::string& why) const;
  std::string teleport(Vector3 position, std::optional<float> yaw);
  std::string speed(float kmh);

 private:
  struct Player;
  bool find(Player& p, std::string& why) const;
  void place(Player& p, Vector3 position, std::optional<Quaternion> rotation);
  // Presses or lets go of the button at `path` (under `root`) so that it is held exactly when `on`.
  Refusal hold(SceneObject& root, const char* name, bool on);
  // Drags `ui` so that it stands `offset` pixels from where the drag began; zero lets go.
  Refusal dragTo(SceneObject& o, UIBehaviour& ui, Vector2 offset);

  // What the fingers hold: the inputs as the script last set them, for the vehicle in use.
  struct Fingers {
    float throttle = 0, brake = 0, steer = 0, nitro = 0, handbrake = 0;
    Vector2 dragged;  // where the steering wheel or the stick is held, from where its drag began
  };
  World& world_;
  std::optional<Vector3> beforeEnter_;
  Fingers fingers_;
  Ref<SceneObject> fingersOn_;  // the vehicle the fingers are on; another one starts them afresh
};

}  // namespace cd
