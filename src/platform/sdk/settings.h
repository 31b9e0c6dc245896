// How a run's simulated SDKs behave: the ad networks (per format and per unit id), the consent
// SDK, the remote configuration and the device's network. Parsed from the `--ads` and
// `--remote-config` files before a run starts; a bad file is refused with one line naming the file
// and the field.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cd::sdk {

enum class AdFormat { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
inline constexpr int kAdFormatCount = 5;
// "banner", "interstitial", "rewarded", "rewarded-interstitial", "app-open".
std::string_view toString(AdFormat f);
std::optional<AdFormat> adFormatFromString(std::string_view s);

// What the viewer of a full-screen ad does once it has opened.
enum class Viewer { Complete, Close, FailToOpen };
std::string_view toString(Viewer v);

// One layer of ad behaviour; unset fields fall through to the next layer (unit, format, defaults).
struct AdBehaviourLayer {
  std::optional<bool> fill;
  std::optional<double> latency;  // real seconds from the load request to its completion
  std::optional<Viewer> viewer;
  std::optional<double> watch;  // real seconds from opening to the end (complete or close)
  std::optional<int64_t> paidMicros;
  std::optional<std::string> currency;
  std::optional<double> rewardAmount;
  std::optional<std::string> rewardType;
};

// The resolved behaviour of one request.
struct AdBehaviour {
  bool fill = true;
  double latency = 0.5;
  Viewer viewer = Viewer::Complete;
  double watch = 3.0;
  int64_t paidMicros = 0;
  std::string currency = "USD";
  double rewardAmount = 1;
  std::string rewardType = "Reward";
};

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
std::string_view toString(ConsentStatus s);

struct ConsentSettings {
  ConsentStatus status = ConsentStatus::Required;  // before the user answers the form
  bool formAvailable = true;
  std::string updateError;  // non-empty: the consent-information update fails with it
  std::string formError;    // non-empty: loading the form fails with it
  double answerSeconds = 1.0;  // real seconds the user takes to answer the form; it then reads Obtained
};

struct AdsSettings {
  AdBehaviourLayer defaults;
  std::array<AdBehaviourLayer, kAdFormatCount> formats;
  std::map<std::string, AdBehaviourLayer, std::less<>> units;  // unit ids and placements
  bool primaryInitializes = true;
  bool secondInitializes = true;
  ConsentSettings consent;

  // Unit over format over defaults over the built-in behaviour.
  AdBehaviour resolve(AdFormat format, std::string_view unit) const;
};

// Reads `j` (the `--ads` file's object; `file` names it in the error). On a problem returns nullopt
// and sets `error` to one line: "--ads FILE: field 'formats.rewarded.fill': expected a boolean".
std::optional<AdsSettings> parseAdsSettings(const nlohmann::json& j, std::string_view file, std::string& error);

// How the remote configuration fetch ends.
enum class FetchOutcome { Success, Error, Throttled, Invalid, Pending, Cancelled, NoActivation };

struct RemoteConfigSettings {
  nlohmann::json values = nlohmann::json::object();  // key -> bool, number or text
  FetchOutcome outcome = FetchOutcome::Success;
  double fetchLatency = 0.5;  // real seconds
  double activationLatency = 0;  // real seconds from the activation request to its completion (0: the next frame)
};

// Checks the `--remote-config` object: every value is a bool, a number or a text.
std::optional<RemoteConfigSettings> parseRemoteConfig(const nlohmann::json& j, std::string_view file,
                                                      FetchOutcome outcome, std::string& error);

}  // namespace cd::sdk
