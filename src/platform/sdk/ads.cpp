/*
 * Simulates loading and showing ads for two networks that share one AdSimulation per world. A load
 * settles its outcome from the settings and the connection when it is requested, then reports it
 * after the latency. A show posts an opening step that hands an OpenAd to AdSimulation::watch();
 * the watch timer or closeEarly(), whichever comes first, reaches end(), which runs the network's
 * closing callback. That callback reports reward and closing and must finish with
 * fullScreenClosed(), or the world stays held. Results reach the game through world.post() or
 * postAfterRealSeconds(), so callers get their answer after the call has returned.
 */
#include "platform/sdk/ads.h"

#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd::sdk {

namespace {

const AdError kNoFill{3, "No fill."};
const AdError kNetworkError{2, "Network error."};

bool deviceOnline(World& w) { return w.service<Reachability>().online(); }

}  // namespace

// Without a format the override goes to every entry of fill_. An entry that was never set stays
// empty, and behaviour() then keeps what the settings say.
void AdSimulation::setFill(std::optional<AdFormat> format, bool on) {
  if (format) {
    fill_[static_cast<std::size_t>(*format)] = on;
  } else {
    fill_.fill(on);
  }
}

// The ad covers the game's activity: it is paused and its time stands still until the last one
// closes (see World).
void AdSimulation::fullScreenOpened(World& world) {
  // Only the step from 0 to 1 holds the world. With two ads overlapping, the second open takes the
  // count from 1 to 2 and does nothing more.
  if (open_++ > 0) return;
  world.setGameHeld(true);
  world.applicationPause(true);
}

void AdSimulation::fullScreenClosed(World& world) {
  // The zero test keeps an unmatched close from driving the count negative. With two ads open, the
  // first close goes from 2 to 1 and returns; the second reaches 0 and releases the world, undoing
  // the steps of opening in reverse order.
  if (open_ == 0 || --open_ > 0) return;
  world.applicationPause(false);
  world.setGameHeld(false);
}

// Fills in the id and opening time itself, so callers pass 0 for both. The caller's `end` has to
// call fullScreenClosed(), because this class does not do so when the ad ends.
void AdSimulation::watch(World& world, OpenAd ad, std::function<void(bool early)> end) {
  ad.id = nextOpenId_++;
  ad.openedAt = world.time().realTime;
  // The ad and its callback are recorded before the world is paused, so code that runs on the
  // pause already finds the ad in openAds() and can close it.
  openAds_.push_back(ad);
  ends_[ad.id] = std::move(end);
  fullScreenOpened(world);
  // The timer is never cancelled after an early close; it still fires and finds its id gone from
  // ends_. It counts real seconds because game time stands still while the ad is open.
  postAfterRealSeconds(world, ad.watch, [this, id = ad.id] { this->end(id, false); });
}

// The entry stays in ends_ until the posted step runs, so a second call before then also returns
// true, but the callback still runs once.
bool AdSimulation::closeEarly(World& world, uint64_t id) {
  if (!ends_.count(id)) return false;
  world.post([this, id] { end(id, true); });
  return true;
}

void AdSimulation::end(uint64_t id, bool early) {
  auto it = ends_.find(id);
  if (it == ends_.end()) return;  // closed early already, or the other way round
  // The callback is moved out and both records are erased before it is called. It therefore sees
  // openAds() without this ad, and a repeated end() for the id finds nothing, even from inside the
  // callback.
  std::function<void(bool)> fn = std::move(it->second);
  ends_.erase(it);
  std::erase_if(openAds_, [id](const OpenAd& a) { return a.id == id; });
  fn(early);
}

// Layers the overrides on the resolved settings: fill is overridden per format, the viewer for all
// formats at once. Settings with fill on and a fill override of off for Rewarded give no fill for
// Rewarded units only.
AdBehaviour AdSimulation::behaviour(AdFormat format, std::string_view unit) const {
  AdBehaviour b = settings_.resolve(format, unit);
  if (const auto& f = fill_[static_cast<std::size_t>(format)]) b.fill = *f;
  if (viewer_) b.viewer = *viewer_;
  return b;
}

// Empty `unit` and `detail` are left out of the record rather than written as empty fields.
void emitAd(World& world, const char* action, AdFormat format, const char* network, const std::string& unit,
            const std::string& detail) {
  OutputRecord r(OutputKind::Ad);
  r.name = action;
  r.fields.push_back({"format", std::string(toString(format))});
  r.fields.push_back({"network", std::string(network)});
  if (!unit.empty()) r.fields.push_back({"unit", unit});
  if (!detail.empty()) r.fields.push_back({"detail", detail});
  world.output().emit(std::move(r));
}

std::string AdError::toString() const { return "Code: " + std::to_string(code) + ", Message: " + message; }

const char* toString(AdPosition p) {
  switch (p) {
    case AdPosition::Top: return "top";
    case AdPosition::Bottom: return "bottom";
    case AdPosition::TopLeft: return "top-left";
    case AdPosition::TopRight: return "top-right";
    case AdPosition::BottomLeft: return "bottom-left";
    case AdPosition::BottomRight: return "bottom-right";
    case AdPosition::Center: return "center";
  }
  // Reached only for a value outside the enumerators, since each of them returns from the switch.
  return "";
}

const char* toString(ShowCompletionState s) {
  switch (s) {
    case ShowCompletionState::Completed: return "COMPLETED";
    case ShowCompletionState::Skipped: return "SKIPPED";
    case ShowCompletionState::Unknown: return "UNKNOWN";
  }
  return "";
}

// --- primary network

PrimaryAds::PrimaryAds(World& world) : world_(world) {}

AdSimulation& PrimaryAds::simulation() { return world_.service<AdSimulation>(); }

// When the settings say the network does not initialize, `onComplete` is dropped and never called.
// Otherwise the flag is set before the callback, so initialized() is already true inside it.
void PrimaryAds::initialize(std::function<void()> onComplete) {
  if (!simulation().settings().primaryInitializes) return;  // the network never answers
  world_.post([this, onComplete = std::move(onComplete)] {
    initialized_ = true;
    if (onComplete) onComplete();
  });
}

// The network keeps only a weak reference, so the caller must hold the returned pointer for the
// banner to live. Expired entries are pruned here, which keeps the list from growing as banners
// come and go.
std::shared_ptr<BannerView> PrimaryAds::createBanner(std::string unit, AdSize size, AdPosition position) {
  auto banner = std::make_shared<BannerView>(*this, std::move(unit), size, position);
  std::erase_if(banners_, [](const std::weak_ptr<BannerView>& b) { return b.expired(); });
  banners_.push_back(banner);
  return banner;
}

std::vector<std::shared_ptr<BannerView>> PrimaryAds::banners() const {
  std::vector<std::shared_ptr<BannerView>> live;
  for (const auto& b : banners_)
    if (auto v = b.lock(); v && !v->destroyed()) live.push_back(std::move(v));
  return live;
}

void PrimaryAds::load(AdFormat format, const std::string& unit, FullScreenLoadCallback done) {
  emitAd(world_, "request", format, "primary", unit);
  // Fill, latency and connection are sampled at the request. Changing them while the load is
  // pending affects later loads only.
  AdBehaviour b = simulation().behaviour(format, unit);
  bool online = deviceOnline(world_);
  // Taken at the request, so a load that fails also uses up a number and the serials of loaded ads
  // can have gaps.
  uint64_t serial = nextSerial_++;
  postAfterRealSeconds(world_, b.latency, [this, format, unit, fill = b.fill, online, serial, done = std::move(done)] {
    if (!online || !fill) {
      // Being offline takes precedence: offline with fill off reports the network error, not the
      // missing fill.
      const AdError& e = online ? kNoFill : kNetworkError;
      emitAd(world_, "load-failed", format, "primary", unit, e.message);
      if (done) done(nullptr, e);
      return;
    }
    auto ad = std::make_shared<FullScreenAd>(*this, format, unit, serial);
    emitAd(world_, "loaded", format, "primary", unit);
    if (done) done(ad, std::nullopt);
  });
}

BannerView::BannerView(PrimaryAds& network, std::string unit, AdSize size, AdPosition position)
    : network_(network), unit_(std::move(unit)), size_(size), position_(position) {}

void BannerView::loadAd() {
  if (destroyed_) return;
  World& w = network_.world();
  emitAd(w, "request", AdFormat::Banner, "primary", unit_);
  AdBehaviour b = network_.simulation().behaviour(AdFormat::Banner, unit_);
  bool online = deviceOnline(w);
  // Marks this load as the latest. If loads 1 and 2 are both pending, load 1 finds loadSerial_ at
  // 2 when it completes and ends without a record or callback.
  uint64_t serial = ++loadSerial_;
  // Held weakly, so a pending load does not keep alive a banner the game has let go.
  std::weak_ptr<BannerView> self = weak_from_this();
  postAfterRealSeconds(w, b.latency, [self, serial, fill = b.fill, online, &w] {
    auto v = self.lock();
    if (!v || v->destroyed_ || v->loadSerial_ != serial) return;  // destroyed or replaced by a later load
    if (!online || !fill) {
      const AdError& e = online ? kNoFill : kNetworkError;
      emitAd(w, "load-failed", AdFormat::Banner, "primary", v->unit_, e.message);
      if (v->onBannerAdLoadFailed) v->onBannerAdLoadFailed(e);
      return;
    }
    v->loaded_ = true;
    emitAd(w, "loaded", AdFormat::Banner, "primary", v->unit_);
    if (v->onBannerAdLoaded) v->onBannerAdLoaded();
  });
}

void BannerView::show() {
  if (destroyed_ || visible_) return;
  visible_ = true;
  emitAd(network_.world(), "opened", AdFormat::Banner, "primary", unit_, toString(position_));
}

void BannerView::hide() {
  if (destroyed_ || !visible_) return;
  visible_ = false;
  emitAd(network_.world(), "closed", AdFormat::Banner, "primary", unit_);
}

void BannerView::destroy() {
  // Must come before the flag is set: hide() returns at once on a destroyed view, and a visible
  // banner would then never report "closed".
  hide();
  destroyed_ = true;
}

std::string BannerView::responseInfo() const {
  return "{ unit: " + unit_ + ", adapter: simulated, loaded: " + (loaded_ ? "true" : "false") + " }";
}

FullScreenAd::FullScreenAd(PrimaryAds& network, AdFormat format, std::string unit, uint64_t serial)
    : network_(network), format_(format), unit_(std::move(unit)), serial_(serial) {}

std::string FullScreenAd::responseInfo() const {
  return "{ unit: " + unit_ + ", adapter: simulated, response: " + std::to_string(serial_) + " }";
}

void FullScreenAd::show(std::function<void(const Reward&)> onReward) {
  World& w = network_.world();
  // The posted steps share ownership of the ad, so it lives until its last callback even if the
  // game drops its pointer right after show().
  auto self = shared_from_this();
  if (!canShowAd()) {
    w.post([self, &w] {
      AdError e{1, self->shown_ ? "The ad has already been shown." : "The ad has been destroyed."};
      emitAd(w, "failed", self->format_, "primary", self->unit_, e.message);
      if (self->onAdFullScreenContentFailed) self->onAdFullScreenContentFailed(e);
    });
    return;
  }
  // Set before the viewer is consulted, so an ad that fails to open is used up as well and a
  // second show() reports it as already shown.
  shown_ = true;
  AdBehaviour b = network_.simulation().behaviour(format_, unit_);
  if (b.viewer == Viewer::FailToOpen) {
    w.post([self, &w] {
      AdError e{0, "The ad failed to show."};
      emitAd(w, "failed", self->format_, "primary", self->unit_, e.message);
      if (self->onAdFullScreenContentFailed) self->onAdFullScreenContentFailed(e);
    });
    return;
  }
  // The opened, impression and paid callbacks run before watch() pauses the game. At the end, the
  // reward comes before the close, and both are delivered while this ad still holds the game.
  w.post([self, b, &w, onReward = std::move(onReward)] {
    emitAd(w, "opened", self->format_, "primary", self->unit_);
    if (self->onAdFullScreenContentOpened) self->onAdFullScreenContentOpened();
    if (self->onAdImpressionRecorded) self->onAdImpressionRecorded();
    if (self->onAdPaid) self->onAdPaid(AdValue{b.paidMicros, b.currency});
    OpenAd open{0, self->format_, "primary", 0, b.watch};
    self->network_.simulation().watch(w, open, [self, b, &w, onReward](bool early) {
      bool rewardedKind = self->format_ == AdFormat::Rewarded || self->format_ == AdFormat::RewardedInterstitial;
      // A reward needs a rewarded format, a viewer set to Complete and the full watch time. Any
      // other ending goes straight to "closed".
      if (!early && b.viewer == Viewer::Complete && rewardedKind) {
        emitAd(w, "reward", self->format_, "primary", self->unit_);
        if (onReward) onReward(Reward{b.rewardAmount, b.rewardType});
      }
      emitAd(w, "closed", self->format_, "primary", self->unit_);
      if (self->onAdFullScreenContentClosed) self->onAdFullScreenContentClosed();
      self->network_.simulation().fullScreenClosed(w);
    });
  });
}

// --- second network

void SecondAds::initialize(const std::string& gameId, bool testMode, SecondInitListener listener) {
  gameId_ = gameId;
  testMode_ = testMode;
  // Decided at the call; an empty game id fails even when the settings let the network initialize.
  bool ok = world_.service<AdSimulation>().settings().secondInitializes && !gameId.empty();
  world_.post([this, ok, listener = std::move(listener)] {
    if (ok) {
      initialized_ = true;
      if (listener.onInitializationComplete) listener.onInitializationComplete();
    } else if (listener.onInitializationFailed) {
      listener.onInitializationFailed("INTERNAL_ERROR", gameId_.empty() ? "No game id" : "Initialization failed");
    }
  });
}

bool SecondAds::isLoaded(const std::string& placement) const {
  auto it = placements_.find(placement);
  return it != placements_.end() && it->second.loaded;
}

void SecondAds::load(const std::string& placement, SecondLoadListener listener) {
  auto it = placements_.find(placement);
  // An unknown placement is reported as an interstitial, so its records still carry a format.
  AdFormat format = it != placements_.end() ? it->second.format : AdFormat::Interstitial;
  emitAd(world_, "request", format, "second", placement);
  auto failLater = [&](const char* error, std::string message, double delay) {
    postAfterRealSeconds(world_, delay, [this, format, placement, error, message, listener] {
      emitAd(world_, "load-failed", format, "second", placement, message);
      if (listener.onAdFailedToLoad) listener.onAdFailedToLoad(placement, error, message);
    });
  };
  // The checks run in a fixed order and the first failure wins: an unknown placement on an
  // uninitialized network gives INITIALIZE_FAILED. These first two failures have no latency, while
  // the connection and fill failures below wait for it as a real request would.
  if (!initialized_) return failLater("INITIALIZE_FAILED", "The network is not initialized", 0);
  if (it == placements_.end()) return failLater("INVALID_ARGUMENT", "Placement " + placement + " not found", 0);
  AdBehaviour b = world_.service<AdSimulation>().behaviour(format, placement);
  if (!deviceOnline(world_)) return failLater("NETWORK_ERROR", "No network connection", b.latency);
  if (!b.fill) return failLater("NO_FILL", "No fill for placement " + placement, b.latency);
  it->second.loading = true;
  postAfterRealSeconds(world_, b.latency, [this, format, placement, listener] {
    Placement& p = placements_[placement];
    p.loading = false;
    p.loaded = true;
    emitAd(world_, "loaded", format, "second", placement);
    if (listener.onAdLoaded) listener.onAdLoaded(placement);
  });
}

void SecondAds::show(const std::string& placement, SecondShowListener listener) {
  auto it = placements_.find(placement);
  AdFormat format = it != placements_.end() ? it->second.format : AdFormat::Interstitial;
  auto fail = [&](const char* error, std::string message) {
    world_.post([this, format, placement, error, message, listener] {
      emitAd(world_, "failed", format, "second", placement, message);
      if (listener.onShowFailure) listener.onShowFailure(placement, error, message);
    });
  };
  if (it == placements_.end() || !it->second.loaded) return fail("NOT_READY", "Placement " + placement + " is not ready");
  // Cleared before the viewer is consulted, so a playback failure also costs the load and the
  // placement must be loaded again.
  it->second.loaded = false;  // a placement is shown once per load
  AdBehaviour b = world_.service<AdSimulation>().behaviour(format, placement);
  if (b.viewer == Viewer::FailToOpen) return fail("VIDEO_PLAYER_ERROR", "The ad failed to play");
  world_.post([this, format, placement, b, listener] {
    emitAd(world_, "opened", format, "second", placement);
    if (listener.onShowStart) listener.onShowStart(placement);
    OpenAd open{0, format, "second", 0, b.watch};
    world_.service<AdSimulation>().watch(world_, open, [this, format, placement, b, listener](bool early) {
      // Completed needs both the full watch time and a viewer set to Complete. An early close
      // gives Skipped whatever the viewer setting.
      ShowCompletionState state = !early && b.viewer == Viewer::Complete ? ShowCompletionState::Completed
                                                                         : ShowCompletionState::Skipped;
      bool rewardedKind = format == AdFormat::Rewarded || format == AdFormat::RewardedInterstitial;
      // The reward is only an output record here; the game learns of it from the Completed state
      // passed to onShowComplete.
      if (state == ShowCompletionState::Completed && rewardedKind)
        emitAd(world_, "reward", format, "second", placement);
      emitAd(world_, "closed", format, "second", placement);
      if (listener.onShowComplete) listener.onShowComplete(placement, state);
      world_.service<AdSimulation>().fullScreenClosed(world_);
    });
  });
}

}  // namespace cd::sdk
