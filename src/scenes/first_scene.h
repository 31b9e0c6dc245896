// The first scene (build index 0): the ad manager with its loading panel and app-open companion,
// the connectivity watcher, the remote version check, the consent request and the music player.
// All but the consent request survive every later load; the version check moves the game on to
// build index 1.
#pragma once

#include <string>

#include "ads/ads_brain.h"

namespace cd {

class World;

// What the scene sets up: the ad unit ids (production and test sets), the app-open unit, the
// remote configuration keys and the store link.
struct FirstSceneSettings {
  bool testAds = false;
  IDS production;
  IDS test;
  std::string appOpenUnit;
  std::string versionCheckConfigKey;
  std::string liveVersionKey;
  std::string appOpenPlay;
  std::string gameLink;
};

// The scene's own values.
const FirstSceneSettings& firstSceneSettings();

void buildFirstScene(World& w, const FirstSceneSettings& s);
// What survives the first scene, as it stands once it has handed over: for a run that starts in a
// later scene. Nothing of it loads another scene.
void buildFirstSceneSurvivors(World& w, const FirstSceneSettings& s);

// The second network's own record of the scene's placements (its dashboard).
void definePlacements(World& w, const FirstSceneSettings& s);

}  // namespace cd
