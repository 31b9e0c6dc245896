// The package operations that buttons and scripts may call by name.
#include "platform/operations.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"

namespace cd {

// Binds each operation name to a method of one component type. The type is part of the binding:
// "refresh" here belongs to TrafficSpawner, while the marker system registers its own "refresh".
// The strings are what scenes and scripts use, so renaming a method must leave its string alone.
// registerPackageOperations does not call this directly, so code that fills a registry has to call
// both.
void registerVehiclePackageOperations(OperationRegistry& r) {
  r.add<Torq_CarController>("StartEngine", &Torq_CarController::StartEngine);
  r.add<Torq_CarController>("KillEngine", &Torq_CarController::KillEngine);
  r.add<Torq_CarController>("ReloadComponents", &Torq_CarController::ReloadComponents);
  r.add<Torq_Lights>("ToggleLowBeam", &Torq_Lights::ToggleLowBeam);
  r.add<Torq_Lights>("ToggleHighBeam", &Torq_Lights::ToggleHighBeam);
  r.add<Torq_Lights>("ToggleLeftIndicator", &Torq_Lights::ToggleLeftIndicator);
  r.add<Torq_Lights>("ToggleRightIndicator", &Torq_Lights::ToggleRightIndicator);
  r.add<Torq_Lights>("ToggleHazardLights", &Torq_Lights::ToggleHazardLights);
  r.add<Torq_Recorder>("Record", &Torq_Recorder::Record);
  r.add<Torq_Recorder>("Play", &Torq_Recorder::Play);
  r.add<Torq_Recorder>("Stop", &Torq_Recorder::Stop);
  r.add<Torq_Gearbox>("shiftUp", &Torq_Gearbox::shiftUp);
  r.add<Torq_Gearbox>("shiftDown", &Torq_Gearbox::shiftDown);
  r.add<TrafficSpawner>("refresh", &TrafficSpawner::refresh);
  r.add<TrafficCar>("knockOut", &TrafficCar::knockOut);
}

}  // namespace cd
