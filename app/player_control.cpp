/*
 * Carries out a script's player actions on whatever the player controls at that moment, the
 * character or a vehicle. Each public action first looks that object up afresh. Entering, leaving,
 * teleporting and setting a speed act on the object directly, while driving presses the on-screen
 * buttons and drags the sticks as fingers would. Between calls it remembers the held inputs, the
 * object they belong to and the position before the last enter. An empty string or an empty
 * refusal means success.
 */
#include "player_control.h"

#include <algorithm>

#include "touch.h"

#include "gameplay/game_manager.h"
#include "platform/packages/character.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/sdk/device.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "world/scene_utilities.h"

namespace cd {

// What find saw, good for one call only, as the player may change vehicles between calls. On foot
// the three vehicle pointers stay null; body is null when the object has none.
struct PlayerControl::Player {
  SceneObject* object = nullptr;
  Body* body = nullptr;
  Torq_CarController* car = nullptr;
  MotorbikeController* bike = nullptr;
  HelicopterController* helicopter = nullptr;
  bool onFoot = false;
};

// The character wins while it is active; the vehicle in use is considered only otherwise. `why` is
// written only on failure.
bool PlayerControl::find(Player& p, std::string& why) const {
  gameManager* gm = gameManager::instance(world_);
  if (!gm) {
    why = "no gameplay controller in scene " + world_.scenes().activeName();
    return false;
  }
  SceneObject* walker = gm->striderObject.get();
  if (walker && walker->activeInScene()) {
    p.object = walker;
    p.onFoot = true;
  } else if (SceneObject* v = gm->inControllCar.get(); v && v->activeInScene()) {
    p.object = v;
    // All three may come back null. The vehicle can still be placed then, but drive refuses it as
    // one without controls.
    p.car = v->component<Torq_CarController>();
    p.bike = v->component<MotorbikeController>();
    p.helicopter = v->component<HelicopterController>();
  } else {
    why = "neither the character nor a vehicle in use";
    return false;
  }
  p.body = p.object->component<Body>();
  return true;
}

// Without a rotation the object keeps the one it has. A car goes through Torq_Transport, the rest
// through their transform.
void PlayerControl::place(Player& p, Vector3 position, std::optional<Quaternion> rotation) {
  Quaternion r = rotation.value_or(p.object->transform().rotation());
  if (p.car) {
    Torq_Transport(*p.car, position, r);
  } else {
    p.object->transform().setPositionAndRotation(position, r);
  }
  if (p.body) {
    // Stops the body, so that speed from the old spot does not carry the player away from the new
    // one. A speed meant to last must therefore be set after the move.
    p.body->setVelocity({});
    p.body->setAngularVelocity({});
  }
}

// Only puts the player at the target; nothing here performs the entry itself. The returned text
// says what was found instead of a usable target, and in that case the player has not moved.
std::string PlayerControl::enter(const script::Enter& what) {
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  SceneObject* target = nullptr;
  switch (what.by) {
    case script::EnterBy::Tag:
      target = world_.findWithTag(what.name);
      if (!target) return "no active object tagged " + what.name;
      break;
    case script::EnterBy::Path:
      target = world_.findPath(what.name);
      if (!target) return "no such object";
      // An inactive volume reports no entry.
      if (!target->activeInScene()) return "it inactive";
      break;
    case script::EnterBy::Class: {
      std::vector<Component*> found = world_.componentsOfClass(what.name);
      // With nth 0 the first active object is taken. Otherwise nth counts from 1 and includes
      // inactive ones: nth 3 is found[2], and with two found the answer is "2 of" the class.
      if (what.nth == 0) {
        for (Component* c : found)
          if (c->sceneObject().activeInScene()) {
            target = &c->sceneObject();
            break;
          }
        if (!target) return "no active " + what.name;
      } else {
        if (static_cast<int>(found.size()) < what.nth) return std::to_string(found.size()) + " of " + what.name;
        target = &found[static_cast<std::size_t>(what.nth - 1)]->sceneObject();
        if (!target->activeInScene()) return "it inactive";
      }
      break;
    }
  }
  // Into its trigger volume when it has one; else beside it, close enough for the player's
  // detector and clear of its solid shape.
  Collider* volume = nullptr;
  for (Collider* c : target->componentsInChildren<Collider>())
    if (c->isTrigger) {
      volume = c;
      break;
    }
  Vector3 destination;
  if (volume) {
    Bounds b = volume->bounds();
    // The middle of the volume's floor, raised slightly: a volume whose lowest point is at height
    // 2 puts the player at 2.1.
    destination = {b.center().x, b.min.y + 0.1f, b.center().z};
  } else if (Collider* solid = target->componentInChildren<Collider>()) {
    Bounds b = solid->bounds();
    // Outside the face with the largest x: a shape reaching from x 4 to 6 puts the player at 6.9,
    // level with the middle of its z extent.
    destination = {b.max.x + 0.9f, b.min.y + 0.05f, b.center().z};
  } else {
    destination = target->transform().position();
  }
  // Has to be read before place moves the object. A second enter overwrites it, so leave goes back
  // to the spot before the latest one.
  beforeEnter_ = p.object->transform().position();
  place(p, destination, std::nullopt);
  return {};
}

// Moves whatever the player controls now, which may be a different object from the one that
// entered. The stored position is cleared only after the move, so a failed lookup leaves it for
// another try, and a second leave finds nothing.
std::string PlayerControl::leave() {
  if (!beforeEnter_) return "no earlier enter";
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  place(p, *beforeEnter_, std::nullopt);
  beforeEnter_.reset();
  return {};
}

// A button already in the wanted state succeeds without a new event, which lets drive go through
// its whole list on every call without pressing held buttons again.
Refusal PlayerControl::hold(SceneObject& root, const char* name, bool on) {
  Transform* t = root.transform().find(name);
  SceneObject* o = t ? &t->sceneObject() : nullptr;
  Button* b = o ? o->component<Button>() : nullptr;
  if (!b) return {"a button " + std::string(name) + " under " + root.path(), "none"};
  if (b->isPressed() == on) return {};
  // Only a press has to be possible for a player. A release skips the check, so a button that
  // became hidden while held can still be let go.
  if (on) {
    if (std::string why = pressableReason(world_, o->path(), b); !why.empty())
      return {"a button a player can press at " + o->path(), why};
    b->pointerDown();
  } else {
    b->pointerUp();
  }
  return {};
}

Refusal PlayerControl::dragTo(SceneObject& o, UIBehaviour& ui, Vector2 offset) {
  const Vector2 centre{0, 0};
  // A zero offset lifts the finger, ending the drag before the pointer goes up. If nothing was
  // held, no event is sent and the call still succeeds.
  bool letGo = offset.x == 0 && offset.y == 0;
  if (letGo) {
    if (ui.isDragging()) ui.endDrag({centre + fingers_.dragged, {}, centre});
    if (ui.isPressed()) ui.pointerUp({centre + fingers_.dragged, {}, centre});
    fingers_.dragged = {};
    return {};
  }
  if (!ui.isDragging()) {
    if (std::string why = touchableReason(world_, o, ui); !why.empty())
      return {"a control a player can drag at " + o.path(), why};
    // Starts from the centre, so the first step below equals the whole offset.
    fingers_.dragged = {};
    ui.pointerDown({centre, {}, centre});
    ui.beginDrag({centre, {}, centre});
  }
  // The second value is the step since the last event: going from (50, 0) to (50, 50) sends (0,
  // 50).
  ui.drag({centre + offset, offset - fingers_.dragged, centre});
  fingers_.dragged = offset;
  return {};
}

// Settings are merged into the inputs remembered from earlier calls, so one that is not named
// keeps its value: throttle 1 followed by a call with only steer 0.5 still accelerates. The whole
// set is then applied again to the controls of the current player.
Refusal PlayerControl::drive(const script::Drive& d) {
  Player p;
  std::string why;
  if (!find(p, why)) return {"a player to move", why};
  using script::DriveInput;
  // Checked before anything is stored, so a refused call on foot leaves the remembered inputs as
  // they were.
  if (p.onFoot)
    for (const script::DriveSetting& s : d.settings)
      if (s.input != DriveInput::Throttle && s.input != DriveInput::Steer)
        return {"throttle or steer on foot", std::string(script::toString(s.input))};
  // Inputs remembered for another object do not carry over: after a change from the character to a
  // car, driving starts with no throttle and no drag.
  if (fingersOn_.get() != p.object) {
    fingers_ = {};
    fingersOn_ = p.object;
  }
  for (const script::DriveSetting& s : d.settings) {
    switch (s.input) {
      case DriveInput::Throttle: fingers_.throttle = s.value; break;
      case DriveInput::Brake: fingers_.brake = s.value; break;
      case DriveInput::Steer: fingers_.steer = s.value; break;
      case DriveInput::Nitro: fingers_.nitro = s.value; break;
      case DriveInput::Handbrake: fingers_.handbrake = s.value; break;
    }
  }
  // A copy of the settings to read from. dragTo goes on changing fingers_.dragged, so the steering
  // wheel below reads that one from the member.
  const Fingers f = fingers_;
  // Drags a stick forward for `forward` (back below 0) and sideways for `side`; both 0 lets go.
  auto push = [&](SceneObject& canvas, const char* what, float side, float forward) -> Refusal {
    Transform* stick = canvas.transform().find("Joystick");
    auto* joystick = stick ? stick->sceneObject().component<JoystickController>() : nullptr;
    if (!joystick) return {std::string(what) + " on screen", "none"};
    // The offset at full input: steer 1 with throttle 0.5 drags to (50, 25).
    const float reach = 50;  // pixels from the stick's centre
    return dragTo(joystick->sceneObject(), *joystick, {side * reach, forward * reach});
  };
  if (p.onFoot) {
    // The walking stick, pushed relative to where the camera looks, as the character takes it.
    auto* controls = world_.findFirst<ThirdPersonControls>();
    if (!controls) return {"the walking controls on screen", "none"};
    return push(controls->sceneObject(), "the walking stick", f.steer, f.throttle);
  }
  // Buttons are held or not: any value but 0 holds; backwards is the brake held at a standstill.
  const bool forward = f.throttle > 0, backward = f.throttle < 0 || f.brake > 0;
  std::vector<std::pair<const char*, bool>> buttons;
  SceneObject* hud = nullptr;
  if (p.car) {
    auto* controls = world_.findFirst<Torq_MobileInputs>();
    if (!controls) return {"the car's driving controls on screen", "none"};
    hud = &controls->sceneObject();
    buttons = {{"Gas", forward}, {"Brake", backward}, {"Handbrake", f.handbrake > 0}, {"Nitro", f.nitro > 0}};
    switch (Torq_Settings::of(world_).mobileControllerType) {
      case Torq_MobileControllerType::TouchScreen:
        buttons.push_back({"Left", f.steer < 0});
        buttons.push_back({"Right", f.steer > 0});
        break;
      case Torq_MobileControllerType::SteeringWheel:
        if (Torq_SteeringWheel* wheel = controls->steeringWheel.get()) {
          // The remaining angle turned into pixels, added to where the finger already is. With
          // steer 0.5, a maximum of 200 degrees, the wheel at 20 and 2 degrees per pixel, it moves
          // (100 - 20) / 2 = 40 pixels to the right.
          float turn = (f.steer * wheel->maximumSteeringAngle - wheel->angle()) / wheel->degreesPerPixel;
          Vector2 to = f.steer == 0 ? Vector2{} : fingers_.dragged + Vector2{turn, 0};
          if (Refusal r = dragTo(wheel->sceneObject(), *wheel, to); !r.found.empty()) return r;
        } else if (f.steer != 0) {
          return {"a steering wheel on screen", "none"};
        }
        break;
      case Torq_MobileControllerType::Gyro:
        // Tilts the simulated device instead of touching a control. Steer 1 with a sensitivity of
        // 2 gives 0.5, and with a sensitivity of 0.5 the resulting 2 is limited to 1.
        world_.service<sdk::DeviceTilt>().value = std::clamp(f.steer / controls->gyroSensitivity, -1.f, 1.f);
        break;
    }
  } else if (p.bike) {
    auto* controls = world_.findFirst<MotorbikeControls>();
    if (!controls) return {"the motorbike's controls on screen", "none"};
    hud = &controls->sceneObject();
    buttons = {{"Accelerate", forward}, {"Brake", backward}, {"Left", f.steer < 0}, {"Right", f.steer > 0}};
  } else if (p.helicopter) {
    // The stick flies forward or back and turns; the up and down buttons climb and descend.
    auto* controls = world_.findFirst<HelicopterControls>();
    if (!controls) return {"the helicopter's controls on screen", "none"};
    hud = &controls->sceneObject();
    buttons = {{"Up", f.nitro > 0}, {"Down", f.handbrake > 0}};
    // Brake is subtracted from throttle because one stick serves both: throttle 0.25 with brake 1
    // gives -0.75, a pull of 37.5 pixels back.
    if (Refusal r = push(*hud, "the helicopter's stick", f.steer, f.throttle - f.brake); !r.found.empty())
      return r;
  } else {
    return {"a player to move", "a vehicle without controls"};
  }
  // Both presses and releases happen here, in list order. The first refusal ends the loop, and
  // buttons handled before it stay as they were set.
  for (const auto& [name, on] : buttons)
    if (Refusal r = hold(*hud, name, on); !r.found.empty()) return r;
  return {};
}

std::optional<Vector3> PlayerControl::position(std::string& why) const {
  Player p;
  if (!find(p, why)) return std::nullopt;
  return p.object->transform().position();
}

// Without a yaw the player keeps facing the same way. The move also stops the body, so a speed
// belongs after a teleport.
std::string PlayerControl::teleport(Vector3 position, std::optional<float> yaw) {
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  place(p, position, yaw ? std::optional<Quaternion>(Quaternion::yaw(*yaw)) : std::nullopt);
  return {};
}

std::string PlayerControl::speed(float kmh) {
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  if (!p.body) return "a player without a body";
  // Flattened and then normalised, so a nose pointing up or down a slope does not reduce the
  // speed.
  Vector3 forward = p.object->transform().forward();
  forward.y = 0;
  // Dividing by 3.6 turns km/h into metres per second: 72 becomes 20. The whole velocity is
  // replaced, including a fall or climb, and a negative speed goes backwards.
  p.body->setVelocity(forward.normalized() * (kmh / 3.6f));
  return {};
}

}  // namespace cd
