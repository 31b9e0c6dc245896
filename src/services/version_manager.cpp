/*
 * Runs the start-up check as a chain of callbacks: an online poll, the configuration defaults, a
 * fetch raced by a real-time timeout, then activation and reading of the values. The chain ends in
 * applyValues or goOnWithout, and settled_ records that one of them was reached. Both steer the
 * scene through ReadyForNextScene, which frame() turns into a scene load after a short delay.
 * Callbacks hold a Ref to the component and stop when it is gone.
 */
#include "services/version_manager.h"

#include <charconv>

#include "platform/sdk/device.h"
#include "platform/sdk/services.h"


namespace cd {

// Blanks around the number and one leading plus are skipped, the plus because std::from_chars does
// not accept it. The rest must be consumed whole: " 1.5 " gives 1.5, while "1.2.3" stops at the
// second dot and gives none, as does blank text.
std::optional<double> VersionManager::readVersion(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  std::size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  if (*first == '+') ++first;
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return v;
}

void VersionManager::enabled() {
  world().keepAcrossLoads(sceneObject());
  startRoutine(waitForConnection());
}

Routine VersionManager::waitForConnection() {
  // No deadline applies while offline, since the timeout starts with the fetch; a device already
  // online passes without waiting.
  while (!world().service<sdk::Reachability>().online()) {
    world().log().info("No internet connection, waiting...");
    co_await WaitSeconds{5.f};
  }
  world().log().info("Internet connection available.");
  Ref<VersionManager> self(this);
  world().service<sdk::RemoteConfig>().setDefaults({}, [self] {
    VersionManager* v = self.get();
    if (!v) return;
    v->world().log().info("RemoteConfig configured and ready!");
    isPulseInitialized(v->world()) = true;
    v->FetchDataAsync();
  });
}

void VersionManager::FetchDataAsync() {
  world().log().info("Fetching data...");
  // Started ahead of the request, the watch also covers a fetch that never calls back.
  if (sceneObject().activeInScene()) startRoutine(fetchTimeoutWatch());
  Ref<VersionManager> self(this);
  sdk::RemoteConfig& config = world().service<sdk::RemoteConfig>();
  config.fetch(0, [self, &config](sdk::TaskOutcome outcome) {
    VersionManager* v = self.get();
    if (!v) return;
    Log& log = v->world().log();
    // The outcome picks a log line and no more; the status in config.info() decides what happens
    // next.
    if (outcome == sdk::TaskOutcome::Cancelled) log.info("Fetch canceled.");
    else if (outcome == sdk::TaskOutcome::Faulted) log.info("Fetch encountered an error.");
    else log.info("Fetch completed successfully!");
    const sdk::ConfigInfo& info = config.info();
    switch (info.lastFetchStatus) {
      case sdk::LastFetchStatus::Success:
        config.activate([self, &config] {
          VersionManager* v = self.get();
          if (!v) return;
          v->world().log().info("Remote data loaded and ready (last fetch time " +
                                formatDefault(config.info().fetchTime) + ").");
          v->applyValues();
        });
        break;
      case sdk::LastFetchStatus::Failure:
        switch (info.lastFetchFailureReason) {
          case sdk::FetchFailureReason::Throttled:
            log.info("Fetch throttled until " + formatDefault(info.throttledEndTime));
            break;
          case sdk::FetchFailureReason::Error: log.info("Fetch failed for unknown reason"); break;
          default: break;
        }
        v->goOnWithout("the fetch failed");
        break;
      case sdk::LastFetchStatus::Pending:
        log.info("Latest Fetch call still pending.");
        v->goOnWithout("the fetch is still pending");
        break;
    }
  });
}

Routine VersionManager::fetchTimeoutWatch() {
  co_await WaitRealSeconds{fetchTimeout};
  goOnWithout("no answer " + std::to_string(static_cast<int>(fetchTimeout)) + " s after the fetch request");
}

void VersionManager::goOnWithout(const std::string& why) {
  // Without the values the first scene would offer no way onward; go on as with the check off.
  if (settled_) return;
  // A failure at 2 s sets this, so the watch waking at 10 s returns early.
  settled_ = true;
  world().log().warning("Remote configuration not applied (" + why + "); going on without the version check.");
  if (!handedOver) ReadyForNextScene = true;
}

void VersionManager::applyValues() {
  // Values that arrive after the timeout still count ("app_open_play" for the ad manager), but the
  // first scene has gone on without them already.
  const bool late = settled_;
  // late has to be taken before this line, or each arrival would look late. Setting the flag here
  // also keeps the timeout from moving the scene on while the update dialog is up.
  settled_ = true;
  sdk::RemoteConfig& config = world().service<sdk::RemoteConfig>();
  isVersionCheckEnable = config.getBool(versionCheckConfigKey);
  checkAppOpenPlay = config.getBool(appOpenPlay);
  if (handedOver || late) return;  // the game has already moved on
  if (isVersionCheckEnable) {
    liveVersionNumber = config.getDouble(liveVersionKey);
    currentVersionNumber = world().service<sdk::AppInfo>().version;
    std::optional<double> current = readVersion(currentVersionNumber);
    if (!current) {
      world().log().warning("The application's version '" + currentVersionNumber +
                            "' does not read as a number; no update required.");
    } else if (liveVersionNumber > *current) {
      // Only a strictly greater live version holds the game: live 1.3 against 1.2 stops here, 1.2
      // against 1.2 moves on.
      if (SceneObject* dialog = updateDialogueBox.get()) dialog->setActive(true);
      return;  // the scene does not move on
    }
  }
  ReadyForNextScene = true;
}

void VersionManager::frame() {
  if (!ReadyForNextScene) return;
  if (count < 3) {
    count += world().time().frameTime;
  } else {
    // Cleared before the load because the component outlives the scene and would otherwise ask for
    // the load again on each frame.
    ReadyForNextScene = false;
    world().scenes().load(1);
  }
}

void VersionManager::applicationLink() { world().service<sdk::UrlOpener>().open(gameLink); }

}  // namespace cd
