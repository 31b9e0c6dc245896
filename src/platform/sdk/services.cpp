/*
 * Plays the consent flow and the remote configuration from the run's settings, answering through
 * callbacks posted to later frames. Consent goes from update, which makes a form available, to
 * loadForm and then to the form's show, which marks consent as obtained. Remote values pass
 * through two stages: fetch fills a waiting set and activate copies it over the active one, which
 * the getters read before the registered defaults. The callbacks hold plain references to these
 * objects, so the objects must outlive any pending request.
 */
#include "platform/sdk/services.h"

#include <cstdlib>

#include "platform/sdk/device.h"
#include "platform/sdk/ads.h"
#include "platform/world.h"

namespace cd::sdk {

// --- consent

ConsentInformation::ConsentInformation(World& world) : world_(world) {}

const ConsentSettings& ConsentInformation::settings() const {
  return world_.service<AdSimulation>().settings().consent;
}

void ConsentInformation::update(const ConsentRequestParameters& params,
                                std::function<void(std::optional<FormError>)> done) {
  params_ = params;
  postAfterRealSeconds(world_, 0.2, [this, done = std::move(done)] {
    // A failed update leaves the status and the updated flag alone, so a form made available by an
    // earlier success stays available.
    if (!settings().updateError.empty()) {
      if (done) done(FormError{1, settings().updateError});
      return;
    }
    // Only the first successful update takes the configured status. A later one would otherwise
    // put Required back over the Obtained that an answered form has set.
    if (!updated_) status_ = settings().status;
    updated_ = true;
    if (done) done(std::nullopt);
  });
}

void ConsentInformation::loadForm(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> done) {
  postAfterRealSeconds(world_, 0.2, [this, done = std::move(done)] {
    if (!done) return;
    // The configured error is tested first, so it is reported even when no update has succeeded
    // yet.
    if (!settings().formError.empty()) {
      done(nullptr, FormError{2, settings().formError});
    } else if (!isConsentFormAvailable()) {
      done(nullptr, FormError{3, "No available form"});
    } else {
      done(std::make_shared<ConsentForm>(*this), std::nullopt);
    }
  });
}

void ConsentForm::show(std::function<void(std::optional<FormError>)> dismissed) {
  // The callback below captures this reference instead of the form, so the caller may release the
  // form before the user's answer arrives.
  ConsentInformation& info = info_;
  if (shown_) {
    info.world_.post([dismissed = std::move(dismissed)] {
      if (dismissed) dismissed(FormError{4, "The form has already been shown"});
    });
    return;
  }
  // Set before the wait, so a second show while the form is still open is refused too.
  shown_ = true;
  ++info.formsShown_;
  postAfterRealSeconds(info.world_, info.settings().answerSeconds, [&info, dismissed = std::move(dismissed)] {
    info.status_ = ConsentStatus::Obtained;  // the user has answered
    if (dismissed) dismissed(std::nullopt);
  });
}

// --- remote configuration

void RemoteConfig::setDefaults(std::map<std::string, std::string> defaults, std::function<void()> done) {
  // The defaults are replaced as a whole and at once; only the callback waits for a later frame.
  defaults_ = std::move(defaults);
  world_.post([done = std::move(done)] {
    if (done) done();
  });
}

void RemoteConfig::fetch(double /*cacheAgeSeconds*/, std::function<void(TaskOutcome)> done) {
  ++fetchCount_;
  postAfterRealSeconds(world_, settings_.fetchLatency, [this, done = std::move(done)] {
    DateTime now = world_.clock().nowUtc();
    TaskOutcome outcome = TaskOutcome::Completed;
    switch (settings_.outcome) {
      case FetchOutcome::Success:
      // Fetches just like Success; the two differ only in activate.
      case FetchOutcome::NoActivation:
        fetched_ = settings_.values;
        info_.lastFetchStatus = LastFetchStatus::Success;
        info_.lastFetchFailureReason = FetchFailureReason::Unknown;
        info_.fetchTime = now;
        break;
      case FetchOutcome::Error:
        outcome = TaskOutcome::Faulted;
        // A failed fetch keeps the earlier fetched values and fetch time, so they can still be
        // activated.
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = FetchFailureReason::Error;
        break;
      case FetchOutcome::Throttled:
        outcome = TaskOutcome::Faulted;
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = FetchFailureReason::Throttled;
        info_.throttledEndTime = now.addSeconds(3600);
        break;
      case FetchOutcome::Invalid:
        outcome = TaskOutcome::Faulted;
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = FetchFailureReason::Invalid;
        break;
      case FetchOutcome::Pending:
        // The task itself still ends as Completed here, so a caller has to look at the fetch
        // status as well as the outcome.
        info_.lastFetchStatus = LastFetchStatus::Pending;
        break;
      case FetchOutcome::Cancelled:
        // The call was cancelled before it finished: the last fetch is still pending.
        outcome = TaskOutcome::Cancelled;
        info_.lastFetchStatus = LastFetchStatus::Pending;
        break;
    }
    if (done) done(outcome);
  });
}

void RemoteConfig::activate(std::function<void()> done) {
  if (settings_.outcome == FetchOutcome::NoActivation) return;  // never completes
  auto complete = [this, done = std::move(done)] {
    // A copy, so activating again without a new fetch changes nothing. Before any successful fetch
    // this set is empty and the getters fall back to the defaults.
    active_ = fetched_;
    if (done) done();
  };
  if (settings_.activationLatency > 0) {
    postAfterRealSeconds(world_, settings_.activationLatency, std::move(complete));
  } else {
    world_.post(std::move(complete));
  }
}

std::optional<std::string> RemoteConfig::rawValue(const std::string& key) const {
  if (auto it = active_.find(key); it != active_.end()) {
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return std::string(it->get<bool>() ? "true" : "false");
    // Numbers become their JSON text: 3 gives "3" and 1.0 gives "1.0".
    return it->dump();
  }
  if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
  return std::nullopt;
}

bool RemoteConfig::getBool(const std::string& key) const {
  auto v = rawValue(key);
  if (!v) return false;
  // The match is exact and case-sensitive: a fetched 1 reads true, while 1.0 or "True" reads
  // false.
  return *v == "true" || *v == "1" || *v == "yes" || *v == "on" || *v == "t" || *v == "y";
}

double RemoteConfig::getDouble(const std::string& key) const {
  auto v = rawValue(key);
  if (!v) return 0;
  char* end = nullptr;
  double d = std::strtod(v->c_str(), &end);
  // The whole text must be a number, so "12abc" gives 0. The empty check is needed because strtod
  // stops at the terminator of an empty text, which would look like a full parse.
  return end && *end == '\0' && !v->empty() ? d : 0;
}

}  // namespace cd::sdk
