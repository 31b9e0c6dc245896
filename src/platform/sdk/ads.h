// The two simulated advertising networks. They behave toward the game as the real ones would:
// every completion and event is queued and delivered on the main thread in a later frame, never
// inside the call that asked; latencies run on the real-time clock, so a paused game does not hold
// them. What each request gets (fill, latency, what the viewer does) comes from the run's
// AdsSettings, with the script's `ads` overrides on top. Every request, load, opening, close,
// reward and failure is reported as an `ad` output record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/settings.h"

namespace cd {
class World;
}

namespace cd::sdk {

// A full-screen ad open over the game, as the person in front of it sees it.
struct OpenAd {
  uint64_t id = 0;
  AdFormat format = AdFormat::Interstitial;
  const char* network = "";
  double openedAt = 0;  // the run's real time
  double watch = 0;     // real seconds from opening to its end
};

// The run's ad settings and the script's overrides; shared by both networks of a world.
class AdSimulation {
 public:
  void configure(AdsSettings s) { settings_ = std::move(s); }
  const AdsSettings& settings() const { return settings_; }
  // `ads fill [FORMAT] on|off`: overrides the settings for later requests.
  void setFill(std::optional<AdFormat> format, bool on);
  // `ads viewer complete|close`.
  void setViewer(Viewer v) { viewer_ = v; }
  AdBehaviour behaviour(AdFormat format, std::string_view unit) const;

  // Full-screen ads open over the game now, on either network. The game's activity goes to the
  // background when the first one opens and comes back when the last one closes, as on the phone:
  // the world holds the game in between.
  int fullScreenOpen() const { return open_; }
  void fullScreenOpened(World& world);
  void fullScreenClosed(World& world);

  // A network opens `ad` over the game; `end(early)` runs once, when its watch time is up
  // (`early` false) or when the viewer closes it first. Both networks open their ads this way.
  void watch(World& world, OpenAd ad, std::function<void(bool early)> end);
  const std::vector<OpenAd>& openAds() const { return openAds_; }
  // The viewer closes the open ad `id` before its end, as a person taps its close button: it ends
  // in a later frame, unrewarded. False when no such ad is open.
  bool closeEarly(World& world, uint64_t id);

 private:
  void end(uint64_t id, bool early);

  AdsSettings settings_;
  int open_ = 0;
  uint64_t nextOpenId_ = 1;
  std::vector<OpenAd> openAds_;
  std::map<uint64_t, std::function<void(bool)>> ends_;
  std::array<std::optional<bool>, kAdFormatCount> fill_;
  std::optional<Viewer> viewer_;
};

// Reports one ad action as an `ad` output record.
void emitAd(World& world, const char* action, AdFormat format, const char* network, const std::string& unit,
            const std::string& detail = {});

struct AdError {
  int code = 0;
  std::string message;
  std::string toString() const;  // "Code: 3, Message: No fill."
};
struct AdValue {
  int64_t valueMicros = 0;
  std::string currencyCode;
};
struct Reward {
  double amount = 0;
  std::string type;
};

enum class AdSize { Banner, MediumRectangle };
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
const char* toString(AdPosition p);

class PrimaryAds;

// A banner of the primary network.
class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  BannerView(PrimaryAds& network, std::string unit, AdSize size, AdPosition position);

  std::function<void()> onBannerAdLoaded;
  std::function<void(const AdError&)> onBannerAdLoadFailed;

  // Loads with an empty request; a later load replaces one still running.
  void loadAd();
  void show();
  void hide();
  void setPosition(AdPosition p) { position_ = p; }
  // Ends the view: nothing of it is delivered any more.
  void destroy();

  std::string responseInfo() const;
  const std::string& unitId() const { return unit_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  bool visible() const { return visible_; }
  bool loaded() const { return loaded_; }
  bool destroyed() const { return destroyed_; }

 private:
  PrimaryAds& network_;
  std::string unit_;
  AdSize size_;
  AdPosition position_;
  bool visible_ = false;
  bool loaded_ = false;
  bool destroyed_ = false;
  uint64_t loadSerial_ = 0;
};

// A loaded full-screen ad of the primary network: interstitial, rewarded, rewarded interstitial or
// app-open. It can be shown once.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  FullScreenAd(PrimaryAds& network, AdFormat format, std::string unit, uint64_t serial);

  std::function<void(const AdValue&)> onAdPaid;
  std::function<void()> onAdImpressionRecorded;
  std::function<void()> onAdClicked;
  std::function<void()> onAdFullScreenContentOpened;
  std::function<void()> onAdFullScreenContentClosed;
  std::function<void(const AdError&)> onAdFullScreenContentFailed;

  bool canShowAd() const { return !shown_ && !destroyed_; }
  // Opens the ad over the game. The rewarded kinds call `onReward` when the viewer earns it.
  void show(std::function<void(const Reward&)> onReward = {});
  void destroy() { destroyed_ = true; }

  AdFormat format() const { return format_; }
  const std::string& unitId() const { return unit_; }
  std::string responseInfo() const;
  bool destroyed() const { return destroyed_; }

 private:
  PrimaryAds& network_;
  AdFormat format_;
  std::string unit_;
  uint64_t serial_;
  bool shown_ = false;
  bool destroyed_ = false;
};

using FullScreenLoadCallback = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;

// The primary advertising network.
class PrimaryAds {
 public:
  explicit PrimaryAds(World& world);

  // The option that raises ad events on the engine's main thread. The simulation always does.
  void setRaiseAdEventsOnMainThread(bool v) { raiseOnMainThread_ = v; }
  bool raiseAdEventsOnMainThread() const { return raiseOnMainThread_; }
  void initialize(std::function<void()> onComplete);
  bool initialized() const { return initialized_; }

  std::shared_ptr<BannerView> createBanner(std::string unit, AdSize size, AdPosition position);
  // The banners the game holds and has not destroyed, in creation order.
  std::vector<std::shared_ptr<BannerView>> banners() const;
  // The static load of a full-screen ad, with an empty request.
  void load(AdFormat format, const std::string& unit, FullScreenLoadCallback done);

  World& world() { return world_; }
  AdSimulation& simulation();

 private:
  World& world_;
  bool raiseOnMainThread_ = false;
  bool initialized_ = false;
  uint64_t nextSerial_ = 1;
  std::vector<std::weak_ptr<BannerView>> banners_;
};

// The second ad network: placements loaded and shown through listeners.
enum class ShowCompletionState { Completed, Skipped, Unknown };
const char* toString(ShowCompletionState s);

struct SecondInitListener {
  std::function<void()> onInitializationComplete;
  std::function<void(const std::string& error, const std::string& message)> onInitializationFailed;
};
struct SecondLoadListener {
  std::function<void(const std::string& placement)> onAdLoaded;
  std::function<void(const std::string& placement, const std::string& error, const std::string& message)>
      onAdFailedToLoad;
};
struct SecondShowListener {
  std::function<void(const std::string& placement, const std::string& error, const std::string& message)>
      onShowFailure;
  std::function<void(const std::string& placement)> onShowStart;
  std::function<void(const std::string& placement)> onShowClick;
  std::function<void(const std::string& placement, ShowCompletionState)> onShowComplete;
};

class SecondAds {
 public:
  explicit SecondAds(World& world) : world_(world) {}

  // The network's own record of its placements and their formats (its dashboard); a placement it
  // does not know fails to load.
  void definePlacement(const std::string& placement, AdFormat format) { placements_[placement].format = format; }

  void initialize(const std::string& gameId, bool testMode, SecondInitListener listener);
  bool initialized() const { return initialized_; }
  bool testMode() const { return testMode_; }
  const std::string& gameId() const { return gameId_; }
  void load(const std::string& placement, SecondLoadListener listener);
  void show(const std::string& placement, SecondShowListener listener);
  bool isLoaded(const std::string& placement) const;

 private:
  struct Placement {
    AdFormat format = AdFormat::Interstitial;
    bool loaded = false;
    bool loading = false;
  };
  World& world_;
  std::string gameId_;
  bool testMode_ = false;
  bool initialized_ = false;
  std::map<std::string, Placement, std::less<>> placements_;
};

}  // namespace cd::sdk
