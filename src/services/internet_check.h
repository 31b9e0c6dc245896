// Online services the other components lean on: the consent form, the analytics event names for
// levels, and the connectivity watcher with its "no internet" popup.
#pragma once

#include <memory>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/sdk/services.h"

namespace cd {

// Asks the consent SDK once per run and shows its form for as long as consent is required.
class GDPRConsentMessage : public Component {
  CD_COMPONENT(GDPRConsentMessage)
 public:
  std::shared_ptr<sdk::ConsentForm> _consentForm;

 protected:
  void firstFrame() override;

 private:
  void LoadConsentForm();
};

// The event-name scheme for level and mission events.
class Pulse_Event : public Component {
  CD_COMPONENT(Pulse_Event)
 public:
  static void Log_Pulse_Event(World& w, const std::string& log);
  static void MissionOrLevelStartedEventLog(World& w, const std::string& GameMode, int LevelNumber);
  static void MissionOrLevelFailEventLog(World& w, const std::string& GameMode, int LevelNumber);
  static void MissionOrLevelCompletedEventLog(World& w, const std::string& GameMode, int LevelNumber);
};

// Watches the network for the whole run and shows the "no internet" popup while offline.
class internetCheck : public Component {
  CD_COMPONENT(internetCheck)
 public:
  Ref<SceneObject> internetPopup;
  float checkInterval = 3;
  Ref<SceneObject> updateVersion;
  Ref<SceneObject> checkInternet;
  Ref<SceneObject> latestVersion;

  void CheckInternetConnection();
  void ShowInternetPopup();
  void RetryInternetCheck();

 protected:
  void firstFrame() override;

 private:
  Routine checking();
  void showOnline();
  void OpenWifiSettings();
};

}  // namespace cd
