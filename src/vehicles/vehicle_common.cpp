/*
 * Small helpers for labels, the medium banner and number text; each does nothing when its target
 * is absent.
 */
#include "vehicles/vehicle_common.h"

#include <cstdio>

#include "ads/ads_package_handler.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

void setShown(const Ref<Text>& label, bool shown) {
  if (Text* t = label.get()) t->sceneObject().setActive(shown);
}

void hideMediumBanner(World& world) {
  if (AdsPackageHandler* ads = AdsPackageHandler::find(world)) ads->Hide_MB();
}

void showAllowance(Text* counter, int left) {
  if (counter) counter->setText(left <= 0 ? "AD" : std::to_string(left));
}

std::string formatNumber(float v) {
  char buf[32];
  // %g keeps six significant digits, so 1234567 becomes "1.23457e+06", and 32 bytes hold the
  // longest result.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace cd
