// The simulated consent SDK and remote configuration. As the ad networks, every completion is
// delivered on the main thread in a later frame, timed on the real-time clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/settings.h"
#include "platform/wall_clock.h"

namespace cd {
class World;
}

namespace cd::sdk {

// --- consent

struct FormError {
  int code = 0;
  std::string message;
  std::string toString() const { return "FormError(" + std::to_string(code) + ", " + message + ")"; }
};

struct ConsentDebugSettings {
  enum class Geography { Disabled, EEA, NotEEA };
  Geography debugGeography = Geography::Disabled;
  std::vector<std::string> testDeviceHashedIds;
};
struct ConsentRequestParameters {
  bool tagForUnderAgeOfConsent = false;
  ConsentDebugSettings consentDebugSettings;
};

class ConsentInformation;

// A loaded consent form; shown once per load.
class ConsentForm {
 public:
  explicit ConsentForm(ConsentInformation& info) : info_(info) {}
  // Shows the form; `dismissed` gets an error, or none once the user has answered.
  void show(std::function<void(std::optional<FormError>)> dismissed);

 private:
  ConsentInformation& info_;
  bool shown_ = false;
};

class ConsentInformation {
 public:
  explicit ConsentInformation(World& world);

  void update(const ConsentRequestParameters& params, std::function<void(std::optional<FormError>)> done);
  bool isConsentFormAvailable() const { return updated_ && settings().formAvailable; }
  ConsentStatus consentStatus() const { return status_; }
  void loadForm(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> done);

  const ConsentRequestParameters& lastParameters() const { return params_; }
  int formsShown() const { return formsShown_; }

 private:
  friend class ConsentForm;
  const ConsentSettings& settings() const;
  World& world_;
  ConsentRequestParameters params_;
  bool updated_ = false;
  ConsentStatus status_ = ConsentStatus::Unknown;
  int formsShown_ = 0;
};

// --- remote configuration

enum class TaskOutcome { Completed, Faulted, Cancelled };
enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Unknown, Invalid, Throttled, Error };

struct ConfigInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
  FetchFailureReason lastFetchFailureReason = FetchFailureReason::Unknown;
  DateTime throttledEndTime;  // UTC
  DateTime fetchTime;         // UTC
};

class RemoteConfig {
 public:
  explicit RemoteConfig(World& world) : world_(world) {}
  void configure(RemoteConfigSettings s) { settings_ = std::move(s); }

  void setDefaults(std::map<std::string, std::string> defaults, std::function<void()> done);
  // Fetches with a cache age of `cacheAgeSeconds`; `done` gets the outcome of the asynchronous call.
  void fetch(double cacheAgeSeconds, std::function<void(TaskOutcome)> done);
  const ConfigInfo& info() const { return info_; }
  // Makes the fetched values the active ones; `done` runs when that has happened.
  void activate(std::function<void()> done);

  // Active values; a key never fetched reads false / 0 (or its registered default).
  bool getBool(const std::string& key) const;
  double getDouble(const std::string& key) const;

  int fetchCount() const { return fetchCount_; }

 private:
  std::optional<std::string> rawValue(const std::string& key) const;
  World& world_;
  RemoteConfigSettings settings_;
  std::map<std::string, std::string> defaults_;
  nlohmann::json fetched_ = nlohmann::json::object();
  nlohmann::json active_ = nlohmann::json::object();
  ConfigInfo info_;
  int fetchCount_ = 0;
};

}  // namespace cd::sdk
