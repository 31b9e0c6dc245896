// Steps the vehicle systems share: showing and hiding, the medium banner, the allowance counters
// and the operations their buttons call.
#pragma once

#include <string>

#include "platform/handle.h"

namespace cd {

class OperationRegistry;
class SceneObject;
class Text;
class World;

// Shows or hides an object, or a label's object, if it is set.
void setActive(const Ref<SceneObject>& o, bool active);
void setShown(const Ref<Text>& label, bool shown);

// Hides the medium banner if an ad facade exists.
void hideMediumBanner(World& world);
// The allowance display rule: "AD" at 0 or less, else the bare number.
void showAllowance(Text* counter, int left);
// A number the way the log shows it: no trailing zeros ("100", "99.2").
std::string formatNumber(float v);

// The operations of every vehicle-system component.
void registerVehicleOperations(OperationRegistry& ops);

}  // namespace cd
