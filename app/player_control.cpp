#include "player_control.h"

#include "gameplay/game_manager.h"
#include "platform/packages/character.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

struct PlayerControl::Player {
  SceneObject* object = nullptr;
  Body* body = nullptr;
  Torq_CarController* car = nullptr;
  MotorbikeController* bike = nullptr;
  HelicopterController* helicopter = nullptr;
  bool onFoot = false;
};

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

void PlayerControl::place(Player& p, Vector3 position, std::optional<Quaternion> rotation) {
  Quaternion r = rotation.value_or(p.object->transform().rotation());
  if (p.car) {
    Torq_Transport(*p.car, position, r);
  } else {
    p.object->transform().setPositionAndRotation(position, r);
  }
  if (p.body) {
    p.body->setVelocity({});
    p.body->setAngularVelocity({});
  }
}

std::string PlayerControl::enter(const script::Enter& what) {
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  SceneObject* target = nullptr;
  if (what.byTag) {
    target = world_.findWithTag(what.name);
  } else {
    for (Component* c : world_.componentsOfClass(what.name))
      if (c->sceneObject().activeInScene()) {
        target = &c->sceneObject();
        break;
      }
  }
  if (!target) return "no active " + std::string(what.byTag ? "object tagged " : "") + what.name;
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
    destination = {b.center().x, b.min.y + 0.1f, b.center().z};
  } else if (Collider* solid = target->componentInChildren<Collider>()) {
    Bounds b = solid->bounds();
    destination = {b.max.x + 0.9f, b.min.y + 0.05f, b.center().z};
  } else {
    destination = target->transform().position();
  }
  beforeEnter_ = p.object->transform().position();
  place(p, destination, std::nullopt);
  return {};
}

std::string PlayerControl::leave() {
  if (!beforeEnter_) return "no earlier enter";
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  place(p, *beforeEnter_, std::nullopt);
  beforeEnter_.reset();
  return {};
}

std::string PlayerControl::drive(const script::Drive& d) {
  Player p;
  std::string why;
  if (!find(p, why)) return why;
  if (p.onFoot) return "the player on foot";
  using script::DriveInput;
  if (p.car) {
    // Scripted inputs take the place of the on-screen controls.
    Torq_Settings::of(world_).mobileControllerEnabled = false;
    for (const script::DriveSetting& s : d.settings) {
      switch (s.input) {
        case DriveInput::Throttle: p.car->inputs.throttleInput = s.value; break;
        case DriveInput::Brake: p.car->inputs.brakeInput = s.value; break;
        case DriveInput::Steer: p.car->inputs.steerInput = s.value; break;
        case DriveInput::Nitro: p.car->inputs.nosInput = s.value; break;
        case DriveInput::Handbrake: p.car->inputs.handbrakeInput = s.value; break;
      }
    }
  } else if (p.bike) {
    for (MotorbikeControls* hud : world_.findAll<MotorbikeControls>(true)) hud->setEnabled(false);
    for (const script::DriveSetting& s : d.settings) {
      switch (s.input) {
        case DriveInput::Throttle: p.bike->inputs.throttle = s.value; break;
        case DriveInput::Brake: p.bike->inputs.brake = s.value; break;
        case DriveInput::Steer: p.bike->inputs.steer = s.value; break;
        default: break;
      }
    }
  } else if (p.helicopter) {
    // Flying: throttle flies forward, steer turns, nitro climbs and handbrake descends.
    for (HelicopterControls* hud : world_.findAll<HelicopterControls>(true)) hud->setEnabled(false);
    for (const script::DriveSetting& s : d.settings) {
      switch (s.input) {
        case DriveInput::Throttle: p.helicopter->inputs.forward = s.value; break;
        case DriveInput::Brake: p.helicopter->inputs.forward = -s.value; break;
        case DriveInput::Steer: p.helicopter->inputs.turn = s.value; break;
        case DriveInput::Nitro: p.helicopter->inputs.lift = s.value; break;
        case DriveInput::Handbrake: p.helicopter->inputs.lift = -s.value; break;
      }
    }
  } else {
    return "a vehicle without controls";
  }
  return {};
}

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
  Vector3 forward = p.object->transform().forward();
  forward.y = 0;
  p.body->setVelocity(forward.normalized() * (kmh / 3.6f));
  return {};
}

}  // namespace cd
