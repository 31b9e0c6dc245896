/*
 * Handles consent, analytics event names and connectivity. On its first frame the consent
 * component requests the current consent state, and the answer may lead on to loading and showing
 * a form. The connectivity component is kept across scene loads and polls in an endless routine,
 * switching its popup and version objects to fit; a retry makes the same test on demand. The event
 * helpers keep no state and just build names for the world's analytics.
 */
#include "services/internet_check.h"

#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd {

// --- consent

void GDPRConsentMessage::firstFrame() {
  sdk::ConsentRequestParameters request;
  request.tagForUnderAgeOfConsent = false;
  request.consentDebugSettings.debugGeography = sdk::ConsentDebugSettings::Geography::EEA;
  request.consentDebugSettings.testDeviceHashedIds = {""};
  // The answer may arrive after this component is gone, so the callback holds a Ref and stops when
  // it is empty.
  Ref<GDPRConsentMessage> self(this);
  world().service<sdk::ConsentInformation>().update(request, [self](std::optional<sdk::FormError> error) {
    GDPRConsentMessage* g = self.get();
    if (!g) return;
    if (error) {
      Log& log = g->world().log();
      log.info(error->toString());
      log.error(error->toString() + " " + error->message + " " + std::to_string(error->code));
      return;
    }
    if (g->world().service<sdk::ConsentInformation>().isConsentFormAvailable()) g->LoadConsentForm();
  });
}

void GDPRConsentMessage::LoadConsentForm() {
  Ref<GDPRConsentMessage> self(this);
  sdk::ConsentInformation& info = world().service<sdk::ConsentInformation>();
  info.loadForm([self, &info](std::shared_ptr<sdk::ConsentForm> form, std::optional<sdk::FormError> error) {
    GDPRConsentMessage* g = self.get();
    if (!g) return;
    if (error) {
      g->world().log().error(error->toString());
      return;
    }
    g->_consentForm = form;
    if (info.consentStatus() == sdk::ConsentStatus::Required) {
      form->show([self](std::optional<sdk::FormError> dismissError) {
        GDPRConsentMessage* g = self.get();
        // A dismissal without an error loads a new form and tests the status again; the cycle ends
        // once consent is no longer Required, or on an error.
        if (g && !dismissError) g->LoadConsentForm();  // comes back while consent stays required
      });
    }
  });
}

// --- analytics names

void Pulse_Event::Log_Pulse_Event(World& w, const std::string& log) { w.analytics().logEvent(log); }

// Mode Race and level 3 give LevelStarted_Race_Level_3; the fail and complete versions differ in
// the prefix alone.
void Pulse_Event::MissionOrLevelStartedEventLog(World& w, const std::string& GameMode, int LevelNumber) {
  w.analytics().logEvent("LevelStarted_" + GameMode + "_Level_" + std::to_string(LevelNumber));
}

void Pulse_Event::MissionOrLevelFailEventLog(World& w, const std::string& GameMode, int LevelNumber) {
  w.analytics().logEvent("LevelFail_" + GameMode + "_Level_" + std::to_string(LevelNumber));
}

void Pulse_Event::MissionOrLevelCompletedEventLog(World& w, const std::string& GameMode, int LevelNumber) {
  w.analytics().logEvent("LevelComplete_" + GameMode + "_Level_" + std::to_string(LevelNumber));
}

// --- connectivity

void internetCheck::firstFrame() {
  world().keepAcrossLoads(sceneObject());
  // The routine waits before its first check, so the two lines below set what shows during the
  // first checkInterval.
  startRoutine(checking());
  if (SceneObject* o = checkInternet.get()) o->setActive(true);
  if (SceneObject* o = latestVersion.get()) o->setActive(false);
}

Routine internetCheck::checking() {
  for (;;) {
    co_await WaitSeconds{checkInterval};
    CheckInternetConnection();
  }
}

void internetCheck::CheckInternetConnection() {
  if (!world().service<sdk::Reachability>().online()) {
    ShowInternetPopup();
    return;
  }
  showOnline();
}

void internetCheck::showOnline() {
  if (SceneObject* o = updateVersion.get()) o->setActive(true);
  if (SceneObject* o = internetPopup.get()) o->setActive(false);
  SceneObject* check = checkInternet.get();
  SceneObject* latest = latestVersion.get();
  // Swapped as a pair or not at all. Going offline later does not swap them back; it just raises
  // the popup.
  if (check && latest) {
    check->setActive(false);
    latest->setActive(true);
  }
}

void internetCheck::ShowInternetPopup() {
  if (SceneObject* o = internetPopup.get()) o->setActive(true);
}

void internetCheck::RetryInternetCheck() {
  // When still offline, a retry leaves the popup as it is and opens the Wi-Fi settings.
  if (!world().service<sdk::Reachability>().online()) {
    OpenWifiSettings();
    return;
  }
  showOnline();
}

void internetCheck::OpenWifiSettings() {
  sdk::PlatformBridge& bridge = world().service<sdk::PlatformBridge>();
  sdk::JavaObject activity = bridge.currentActivity();
  sdk::JavaObject context = bridge.call(activity, "getApplicationContext");
  bridge.call(context, "getSystemService", {"wifi"});
  // The activity is copied into the closure, which may run after this function has returned.
  bridge.runOnUiThread(activity, [&bridge, activity] {
    sdk::JavaObject intent = bridge.newObject("android.content.Intent", {"android.settings.WIFI_SETTINGS"});
    bridge.startActivity(activity, intent);
  });
}

}  // namespace cd
