/*
 * Fills one operation registry by handing it to four packages in turn; the vehicle and traffic
 * operations have their own function, registerVehiclePackageOperations.
 */
#include "platform/packages/packages.h"

#include "platform/packages/camera_effects.h"
#include "platform/packages/minimap.h"
#include "platform/packages/navigation_markers.h"
#include "platform/packages/tween.h"

namespace cd {

void registerPackageOperations(OperationRegistry& registry) {
  registerTweenOperations(registry);
  registerCameraEffectOperations(registry);
  registerMinimapOperations(registry);
  registerNavigationMarkerOperations(registry);
}

}  // namespace cd
