// Hunting mode and the memory tiers played as a player plays them: drive into the zone, answer the
// invitation (or not), drive through the pinatas, and start the gameplay scene on devices of
// different memory sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

// Plays hunting mode from invitation to outcome, then starts the scene with different memory
// sizes. The hunting scripts are joined by `script` to a shared opening that drives a car into the
// zone and stops it when the invitation opens; what follows ignores, accepts or refuses it. `play`
// runs the text on a new in-memory store and returns status and output, and `lines` counts log
// lines where the script's own checks aren't enough. The memory cases skip the opening and check
// which scenery is active.
struct PlayRun {
  int status;
  std::string out, err;
};

// Without `--quiet` by default, as RefusingRequestsTwoInterstitialsAndTheZoneStays counts logged
// lines in `out`; callers add options through `extra`.
PlayRun play(std::string_view scriptText, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"play", "--clock", "2026-12-23T18:00:00Z", "--prefs", ":memory:", "--scene", "GamePlay"};
  args.insert(args.end(), extra.begin(), extra.end());
  ParseResult parsed = parseCommandLine(args);
  // A command line that doesn't parse yields status 2 and the parser's message, which the callers'
  // checks for 0 then print.
  if (!parsed.options) return {2, "", parsed.error};
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(scriptText, "hunting.play"));
  return {status, out.str(), err.str()};
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int lines(const std::string& out, const std::string& containing) {
  int n = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) n += line.find(containing) != std::string::npos;
  return n;
}

// Into the car beside the player and slowly south into the zone, until the invitation shows.
constexpr std::string_view kToTheZone = R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
teleport -5 1.2 -125 180
wait 300ms
drive throttle 0.3
wait-until active HUD/HuntingCanvas/Invitation 10s
drive throttle 0 brake 1
)";

std::string script(std::string_view rest) { return std::string(kToTheZone) + std::string(rest); }

// The waits add up to 4.9 s with the panel still open and 5.1 s with it closed, which puts the
// close at five seconds. In game time at half speed that would be about 2.5 s, so a timer on
// scaled time would still be running. The sentence is not yet shown when the panel opens but is by
// 3.1 s, so an active panel doesn't mean its text is complete.
TEST(HuntingPlay, AnUnansweredInvitationClosesAfterFiveRealSecondsAtHalfSpeed) {
  PlayRun r = play(script(R"(
expect timescale 0.5
expect not-shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!"
wait 3.1s
expect shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!"
wait 1.8s
expect active HUD/HuntingCanvas/Invitation
expect no-log "No response from user. Deactivating panel."
wait 200ms
expect inactive HUD/HuntingCanvas/Invitation
expect log "No response from user. Deactivating panel."
expect log "Exited hunting mode."
expect timescale 1
)"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Of the 62.5 s waited, three don't count because the ad holds the clock, so 59.5 s are gone and
// the half second left shows as 1s. Another 0.6 s makes 60.1 s, just past the limit. The zone and
// picnic area, hidden for the run, must come back once it fails.
TEST(HuntingPlay, AnAcceptedRunFailsAfterSixtyGameSeconds) {
  PlayRun r = play(script(R"(
wait-until shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!" 4s
press HUD/HuntingCanvas/Invitation/Yes
expect timescale 1
expect shown "Time Remaining: 60s"
expect inactive HuntingZone
expect active HuntingModeObjects
expect inactive HuntingPicnicArea
teleport -5 1.2 -90 0
# the interstitial of the accept holds the countdown for its three seconds
wait 62.5s
expect shown "Time Remaining: 1s"
expect no-log "Mission failed: Time is up."
wait 600ms
expect log "Mission failed: Time is up."
expect log "Exited hunting mode."
expect inactive HUD/HuntingCanvas/Run
expect active HuntingZone
expect active HuntingPicnicArea
)"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The cactus comes first because the score must still be zero for it. By then 4.5 s have passed,
// three of them held by the ad, so 58.5 s remain and show as 59s. A pinata is worth 100: six in
// the west lane show 600, and four more in the east lane complete the ten. The brake is released
// before Continue so the car isn't left held by the script.
TEST(HuntingPlay, TenPinatasDrivenThroughWinAndACactusAtZeroChangesNothing) {
  PlayRun r = play(script(R"(
wait-until shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!" 4s
press HUD/HuntingCanvas/Invitation/Yes
wait 4s
mark
enter tag:Cactus06
wait 500ms
expect not-shown "Avoid the cactus! Go for the Pinata!"
expect not-shown "-100"
# the second of the ad's loading panel counts, the ad itself does not
expect shown "Time Remaining: 59s"
# down the west lane: six pinatas in a row
teleport -30 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until shown "600" 15s
drive throttle 0 brake 1
wait 2s
# and the east lane: the fourth of its pinatas is the tenth
teleport 20 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until active HUD/HuntingCanvas/Complete 15s
expect shown "HUNTING COMPLETE!"
drive throttle 0 brake 1
wait 3s
drive brake 0
press HUD/HuntingCanvas/Complete/Continue
expect inactive HUD/HuntingCanvas/Complete
expect inactive HUD/HuntingCanvas/Run
expect log "Exited hunting mode."
expect no-log "Mission failed: Time is up."
expect timescale 1
)"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// CONTINUE pressed a moment after the winning burst, while the collectibles of the run still wait
// to tidy up: the next run finds every one of them whole and armed, broken ones included, and the
// lane of the win scores its six again.
TEST(HuntingPlay, ContinueRightAfterTheWinningBurstLeavesTheNextRunWhole) {
  // Continue comes half a second after the win, and the 6 s wait lets any late tidying run before
  // the second invitation. The two position checks, with 5 cm of tolerance, take a paper piece in
  // each lane and want it back in its place. The first run broke four of the east lane's six
  // pinatas; had they stayed broken, the lane could give 200 at most and the wait for 600 would
  // time out.
  PlayRun r = play(script(R"(
wait-until shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!" 4s
press HUD/HuntingCanvas/Invitation/Yes
wait 4s
teleport -30 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until shown "600" 15s
drive throttle 0 brake 1
wait 2s
teleport 20 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until active HUD/HuntingCanvas/Complete 15s
drive throttle 0 brake 1
wait 500ms
press HUD/HuntingCanvas/Complete/Continue
expect inactive HuntingModeObjects
wait 6s
# the second run
teleport -5 1.2 -125 180
wait 300ms
drive throttle 0.3 brake 0
wait-until active HUD/HuntingCanvas/Invitation 10s
drive throttle 0 brake 1
wait-until shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!" 4s
press HUD/HuntingCanvas/Invitation/Yes
expect active HuntingModeObjects/Pinata10
expect near HuntingModeObjects/Pinata10/Slot0/PaperPiece 19.7 0.4 -218.3 0.05
expect near HuntingModeObjects/Pinata06/Slot3/PaperPiece -30.3 1.6 -249.7 0.05
wait 4s
teleport 20 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until shown "600" 15s
)"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Unlike an accepted run, a refusal leaves the zone active, and it logs both the rejection and the
// exit. The closing 2 s give the ad time to open before the log is counted.
TEST(HuntingPlay, RefusingRequestsTwoInterstitialsAndTheZoneStays) {
  PlayRun r = play(script(R"(
press HUD/HuntingCanvas/Invitation/No
expect timescale 1
expect inactive HUD/HuntingCanvas/Invitation
expect active HuntingZone
expect log "Rejected hunting mode."
expect log "Exited hunting mode."
wait 2s
)"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Both requests mark the store; the second comes while the first's loading panel is up, so one
  // interstitial is shown.
  EXPECT_EQ(lines(r.out, "pref loadInterstitialAD = 5"), 2) << r.out;
  EXPECT_EQ(lines(r.out, "ad opened format=interstitial"), 1) << r.out;
}

// `memory` is text because it goes straight onto the command line as the value of `--memory`.
struct MemoryCase {
  const char* memory;
  const char* script;
};

class MemoryTiers : public ::testing::TestWithParam<MemoryCase> {};

// Starts the scene on a device of the given memory and lets the script check which groups of
// scenery are on.
TEST_P(MemoryTiers, TheDevicesMemoryScalesTheScene) {
  const MemoryCase& c = GetParam();
  PlayRun r = play(c.script, {"--memory", c.memory, "--quiet"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The values sit in pairs on either side of two limits, and both limits belong to the lower tier:
// 3000 still loses the environment props and 3001 keeps them, 3800 still loses trees, flower pots
// and props and 3801 keeps them. The tiers add up, so trees are off at 3000 and 3001 too. With no
// name function given, GoogleTest numbers the cases from 0 in this order, so inserting one renames
// those after it.
INSTANTIATE_TEST_SUITE_P(Devices, MemoryTiers,
                         ::testing::Values(MemoryCase{"3000", R"(
wait 1s
expect inactive Scenery/Trees
expect inactive Scenery/EnvironmentProps
expect log "Objects disabled due to low memory constraints."
)"},
                                           MemoryCase{"3001", R"(
wait 1s
expect inactive Scenery/Trees
expect active Scenery/EnvironmentProps
expect no-log "Objects disabled due to low memory constraints."
)"},
                                           MemoryCase{"3800", R"(
wait 1s
expect inactive Scenery/Trees
expect inactive Scenery/FlowerPots
expect inactive Scenery/Props
)"},
                                           MemoryCase{"3801", R"(
wait 1s
expect active Scenery/Trees
expect active Scenery/FlowerPots
expect active Scenery/Props
)"}));

}  // namespace
}  // namespace cd
