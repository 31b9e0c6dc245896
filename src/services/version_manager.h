// The remote version check of the first scene: waits for the network, loads the remote
// configuration, then moves the game on to build index 1 or shows the update dialog. It survives
// scene loads and holds the app-open permission the ad manager reads.
#pragma once

#include <optional>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class VersionManager : public Component {
  CD_COMPONENT(VersionManager)
 public:
  struct Statics {
    bool isPulseInitialized = false;
  };
  static bool& isPulseInitialized(World& w) { return w.service<Statics>().isPulseInitialized; }

  std::string versionCheckConfigKey;
  std::string liveVersionKey;
  std::string appOpenPlay;
  std::string gameLink;
  Ref<SceneObject> updateDialogueBox;
  bool isVersionCheckEnable = false;
  double liveVersionNumber = 0;
  std::string currentVersionNumber;
  bool checkAppOpenPlay = false;
  bool ReadyForNextScene = false;
  float count = 0;

  // Real seconds after the fetch request without an outcome before the scene goes on without it.
  float fetchTimeout = 10.f;
  // Set when the run starts past the start-up scenes: the check still loads the remote values but
  // no longer moves the game on or stops it with the dialog.
  bool handedOver = false;

  void applicationLink();

  // The version text read as one decimal number, as the device's culture reads it; none when it
  // does not read as one.
  static std::optional<double> readVersion(const std::string& text);

 protected:
  void enabled() override;
  void frame() override;

 private:
  Routine waitForConnection();
  Routine fetchTimeoutWatch();
  void FetchDataAsync();
  void applyValues();
  void goOnWithout(const std::string& why);
  bool settled_ = false;  // the values have been applied, or the scene goes on without them
};

}  // namespace cd
