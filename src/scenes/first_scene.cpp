/*
 * Builds the long-lived objects a run needs before its menus: ads, connectivity, version check and
 * music. Each private builder makes one root, attaches the components, links them to their panels
 * and marks the root to be kept across loads. Two entry points share these builders: the full
 * first scene, which adds the consent request and the start-up switch, and a survivors variant for
 * runs that begin later. Settings come from one shared constant object, which the placement
 * definitions use too.
 */
#include "scenes/first_scene.h"

#include "ads/ad_widgets.h"
#include "frontend/scene_flow.h"
#include "platform/sdk/ads.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/frontend_scenes.h"
#include "services/internet_check.h"
#include "services/version_manager.h"

namespace cd {

namespace {

IDS productionIds() {
  IDS ids;
  ids._PRIME_APP_ID = "citydrive-app~1001";
  ids._PRIME_IAD_ID = "citydrive/interstitial/1";
  ids._PRIME_IRAD_ID = "citydrive/rewarded-interstitial/1";
  ids._PRIME_RAD_ID = "citydrive/rewarded/1";
  ids._PRIME_SB_Left__ID = {"citydrive/banner-left/1", "citydrive/banner-left/2", "citydrive/banner-left/3"};
  ids._PRIME_SB_RIGHT_ID = {"citydrive/banner-right/1", "citydrive/banner-right/2", "citydrive/banner-right/3"};
  ids._PRIME_MB_ID = {"citydrive/medium/1", "citydrive/medium/2", "citydrive/medium/3"};
  ids._Kiln_ID = "5550101";
  ids._Kiln_IAD_ID = "Interstitial_Android";
  ids._Kiln_RAD_ID = "Rewarded_Android";
  return ids;
}

// Same shape as the production set, but with one banner id in each list where production has
// three. The _Kiln_ values are equal in both sets.
IDS testIds() {
  IDS ids;
  ids._PRIME_APP_ID = "test-app~0";
  ids._PRIME_IAD_ID = "test/interstitial";
  ids._PRIME_IRAD_ID = "test/rewarded-interstitial";
  ids._PRIME_RAD_ID = "test/rewarded";
  ids._PRIME_SB_Left__ID = {"test/banner"};
  ids._PRIME_SB_RIGHT_ID = {"test/banner"};
  ids._PRIME_MB_ID = {"test/medium"};
  ids._Kiln_ID = "5550101";
  ids._Kiln_IAD_ID = "Interstitial_Android";
  ids._Kiln_RAD_ID = "Rewarded_Android";
  return ids;
}

SceneObject& label(World& w, const char* name, const char* text, SceneObject& parent, bool active) {
  SceneObject& o = w.createObject(name, &parent);
  o.attach<Text>().setText(text);
  o.setActive(active);
  return o;
}

// Both id sets are handed over along with the test flag, so the choice between them is left to the
// ad manager. The app-open controller sits on the same root and reaches the manager through its
// handler.
void buildAdManager(World& w, const FirstSceneSettings& s) {
  SceneObject& root = w.createObject("AdsManager");
  auto& brain = root.attach<AdsBrain>();
  brain._TestAds = s.testAds;
  brain.Andriod_PRIME_ID = s.production;
  brain.Test_PRIME_ID_AD = s.test;
  auto& appOpen = root.attach<AppOpenAdController>();
  appOpen._adUnitId = s.appOpenUnit;
  appOpen.handler = &brain;

  // A child of the kept root, so it survives loads with the manager that holds it. Its label stays
  // active; switching the panel alone is enough to show or hide the text.
  SceneObject& loading = w.createObject("Loading", &root);
  loading.attach<LoadingAds>().handler = &brain;
  label(w, "Label", "Loading Ad...", loading, true);
  loading.setActive(false);
  brain.Loading = &loading;
  w.keepAcrossLoads(root);
}

void buildConnectivity(World& w) {
  SceneObject& root = w.createObject("InternetCheck");
  root.attach<Canvas>();
  auto& check = root.attach<internetCheck>();
  // The popup starts hidden and the checking text shown, so the scene opens in the state of a
  // check under way. The retry button is a child of the popup and can be seen only with it.
  SceneObject& popup = label(w, "NoInternet", "No internet connection", root, false);
  SceneObject& retry = w.createObject("Retry", &popup);
  retry.attach<Button>().onClick().bind(&check, "RetryInternetCheck");
  check.internetPopup = &popup;
  check.checkInternet = &label(w, "CheckInternet", "Checking connection...", root, true);
  check.latestVersion = &label(w, "LatestVersion", "Connected", root, false);
  check.updateVersion = &label(w, "UpdateVersion", "Checking version...", root, false);
  w.keepAcrossLoads(root);
}

VersionManager& buildVersionCheck(World& w, const FirstSceneSettings& s) {
  SceneObject& root = w.createObject("VersionManager");
  root.attach<Canvas>();
  auto& version = root.attach<VersionManager>();
  version.versionCheckConfigKey = s.versionCheckConfigKey;
  version.liveVersionKey = s.liveVersionKey;
  version.appOpenPlay = s.appOpenPlay;
  version.gameLink = s.gameLink;
  SceneObject& dialog = label(w, "UpdateDialog", "A new version is available", root, true);
  SceneObject& update = w.createObject("Update", &dialog);
  update.attach<Button>().onClick().bind(&version, "applicationLink");
  label(w, "Label", "Update", update, true);
  // Switched off only after its button and label are in place; both stay active themselves and
  // appear as soon as the manager activates the dialog.
  dialog.setActive(false);
  version.updateDialogueBox = &dialog;
  w.keepAcrossLoads(root);
  return version;
}

}  // namespace

const FirstSceneSettings& firstSceneSettings() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid
  // and every caller sees the same values.
  static const FirstSceneSettings settings = [] {
    FirstSceneSettings s;
    s.testAds = false;
    s.production = productionIds();
    s.test = testIds();
    s.appOpenUnit = "citydrive/app-open/1";
    s.versionCheckConfigKey = "version_check_enabled";
    s.liveVersionKey = "live_version";
    s.appOpenPlay = "app_open_play";
    s.gameLink = "https://play.google.com/store/apps/details?id=com.citydrive.game";
    return s;
  }();
  return settings;
}

void definePlacements(World& w, const FirstSceneSettings& s) {
  sdk::SecondAds& second = w.service<sdk::SecondAds>();
  // Both sets are defined whatever testAds says. As their _Kiln_ names are equal, the second round
  // repeats the first with the same formats.
  for (const IDS* ids : {&s.production, &s.test}) {
    second.definePlacement(ids->_Kiln_IAD_ID, sdk::AdFormat::Interstitial);
    second.definePlacement(ids->_Kiln_RAD_ID, sdk::AdFormat::Rewarded);
  }
}

void buildFirstScene(World& w, const FirstSceneSettings& s) {
  buildAdManager(w, s);
  buildConnectivity(w);
  buildVersionCheck(w, s);
  w.createObject("Consent").attach<GDPRConsentMessage>();
  // The music player comes up with the first frame and stays for the whole run.
  SceneObject& mainData = buildMainData(w, false);
  // The start-up switch needs the music player's object, so that is built first, inactive, and
  // passed on here.
  w.createObject("StartUp").attach<startUp>().MainData = &mainData;
}

void buildFirstSceneSurvivors(World& w, const FirstSceneSettings& s) {
  buildAdManager(w, s);
  buildConnectivity(w);
  // Marks the version check as already done with its move to the next scene, so it does not load
  // one over the scene the run started in. The music player is built active because no start-up
  // switch exists here to wake it.
  buildVersionCheck(w, s).handedOver = true;
  buildMainData(w, true);
}

}  // namespace cd
