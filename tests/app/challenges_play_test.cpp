// Challenges played as a player plays them: driven into with the HUD's controls, read off the screen.
#include <gtest/gtest.h>

#include <sstream>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

// Plays a script from the GamePlay scene on an in-memory store, so no test sees another's prefs.
// The status comes back through the reference; the printed output is returned with the errors
// after it, so a failed check can show both.
std::string play(const std::string& script, int& status) {
  ParseResult parsed = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  EXPECT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  status = runner.run(script::parseScript(script, "challenge.play"));
  return out.str() + err.str();
}

// Gold pieces share one class: the third is reached by number, as `call` counts, the fifth by its
// path, and each then counts once on screen. A number past the last, a missing path and a piece
// already taken (hidden, so no trigger to drive into) are refused and move nothing.
TEST(ChallengesPlayTest, GoldPiecesEnteredByNumberAndByPath) {
  int status = -1;
  std::string out = play(R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
wait 1s
enter getGold#3
wait-until shown "Gold Found  1/5" 2s
expect inactive Gold/Piece3
expect active Gold/Piece2
expect active Gold/Piece4
leave
enter path:Gold/Piece5
wait-until shown "Gold Found  2/5" 2s
expect inactive Gold/Piece5
expect active Gold/Piece1
leave
enter getGold#6
enter path:Gold/Piece6
enter path:Gold/Piece3
expect not-shown "Gold Found  3/5"
)",
                         status);
  EXPECT_EQ(status, 1) << out;
  for (const char* refusal : {
           "challenge.play:16: expected a player to move into getGold#6, found 5 of getGold\n",
           "challenge.play:17: expected a player to move into path:Gold/Piece6, found no such object\n",
           "challenge.play:18: expected a player to move into path:Gold/Piece3, found it inactive\n",
       })
    EXPECT_NE(out.find(refusal), std::string::npos) << refusal << "\n" << out;
  EXPECT_EQ(out.find("expected label"), std::string::npos) << out;
  EXPECT_EQ(out.find("expected Gold"), std::string::npos) << out;
}

TEST(ChallengesPlayTest, DriftChallengeFromEntryToCompletion) {
  int status = -1;
  std::string out = play(R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
teleport 96 1.2 -20 90
drive throttle 0.5
wait-until shown "Harbour Drift" 5s
drive throttle 0
expect shown "6 seconds"
expect active HUD/ChallengeCanvas/ChallengeCall/DriftIcon
wait 100ms
expect shown "5 seconds"
wait-until shown "Loading challenge" 8s
expect near player 140 1 -40 2
expect pref driftMode int 1
expect inactive Challenges/StuntCourse1Start
wait-until shown "05:00" 6s
expect shown "3"
# the loading bar's interstitial opens over the count, which goes on after it
wait-until shown "Go" 10s
expect near player 140 1 -40 2
wait-until active HUD/CarCanvas/Skip 2s
drive throttle 1
wait-until shown "Challenge Complete" 30s
expect event DriftLevel_Completed 1
expect pref driftMode int 0
expect inactive HUD/ChallengeCanvas/Timer
expect active Challenges/DriftCourse1Start
expect active Challenges/StuntCourse1Start
press HUD/ChallengeCanvas/LevelComplete/Continue
expect inactive HUD/ChallengeCanvas/LevelComplete
expect pref loadInterstitialAD int 5
)",
                         status);
  EXPECT_EQ(status, 0) << out;
}

TEST(ChallengesPlayTest, StuntCourseRunsOutOfTimeAndTheMarkersComeBack) {
  int status = -1;
  std::string out = play(R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
teleport 96 1.2 60 90
drive throttle 0.5
wait-until shown "Canal Jumps" 5s
drive throttle 0
expect timescale 0.3
expect active HUD/ChallengeCanvas/ChallengeCall/StuntIcon
wait-until shown "Loading challenge" 25s
expect timescale 1
expect near player 255 1 -80 2
wait-until shown "05:00" 6s
wait-until shown "04:30" 40s
wait-until shown "00:30" 250s
expect inactive HUD/ChallengeCanvas/Timer/Red
wait-until shown "00:29" 2s
expect active HUD/ChallengeCanvas/Timer/Red
wait-until shown "Time Over" 31s
expect inactive HUD/ChallengeCanvas/Timer
expect active Challenges/StuntCourse2Start
expect active Challenges/DriftCourse1Start
expect no-event StuntLevel_Completed
expect inactive HUD/CarCanvas/Skip
expect inactive Challenges/StuntCourse2
wait 3.5s
expect not-shown "Time Over"
# the course is over: its finish bar went with it
teleport 255 1.2 40 0
drive throttle 1
wait 3s
drive throttle 0
wait 5s
expect no-event StuntLevel_Completed
expect not-shown "Challenge Complete"
)",
                         status);
  EXPECT_EQ(status, 0) << out;
}

// --- after a challenge: what it set is undone, and the next one starts afresh

// Into the car, then to the start volume whose offer shows NAME (drift and stunt starts and the
// mega-ramp entrances stand in a row at x 110, z as given), and on through the offer, the loading
// panel and the countdown until the Skip button shows.
std::string intoCourse(const char* z, const char* name) {
  return std::string("teleport 96 1.2 ") + z + " 90\ndrive brake 0 throttle 0.5\nwait-until shown \"" + name +
         "\" 5s\ndrive throttle 0\nwait-until active HUD/CarCanvas/Skip 40s\n";
}

const std::string kIntoTheCar = "wait 1s\npress HUD/CharacterCanvas/carDoorBtn\n";
const std::string kHarbourDrift = intoCourse("-20", "Harbour Drift");
const std::string kRooftopStunts = intoCourse("20", "Rooftop Stunts");
const std::string kMegaRamp1 = intoCourse("100", "Mega Ramp");
// Full throttle to the end of the course; the panel's Continue owes an interstitial, which closes
// five seconds later.
const std::string kToTheEnd = R"(drive throttle 1
wait-until shown "Challenge Complete" 40s
drive throttle 0
)";
const std::string kContinue = R"(press HUD/ChallengeCanvas/LevelComplete/Continue
wait 5s
)";

struct Ending {
  const char* name;
  std::string script;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class ChallengeEndsPlayTest : public ::testing::TestWithParam<Ending> {};

// However a challenge ends, it no longer holds the story back: the story call rings once 65 s
// outside challenges have passed. A finished course lets a stunt offer open too.
TEST_P(ChallengeEndsPlayTest, TheStoryCallRingsAgain) {
  int status = -1;
  std::string out = play(kIntoTheCar + GetParam().script + "wait-until shown \"Incoming call\" 70s\n", status);
  EXPECT_EQ(status, 0) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Challenges, ChallengeEndsPlayTest,
    ::testing::Values(Ending{"Completion", kHarbourDrift + kToTheEnd + kContinue + R"(teleport 96 1.2 60 90
drive brake 0 throttle 0.5
wait-until shown "Canal Jumps" 5s
drive throttle 0
press HUD/ChallengeCanvas/ChallengeCall/Decline
wait 5s
)"},
                      // With no story mission running, none is skipped; the Skip button goes, and
                      // so does the drift course's handling.
                      Ending{"TimeOver", kHarbourDrift + R"(wait-until shown "Time Over" 300s
expect inactive HUD/CarCanvas/Skip
expect pref driftMode int 0
expect not-shown "Mission Complete"
expect no-event Level_Skipped0
)"},
                      Ending{"Skip", kRooftopStunts + "press HUD/CarCanvas/Skip\nwait-until event Level_Skipped 20s\n"},
                      Ending{"Refusal", R"(teleport 96 1.2 60 90
drive throttle 0.5
wait-until shown "Canal Jumps" 5s
drive throttle 0
press HUD/ChallengeCanvas/ChallengeCall/Decline
wait 5s
)"},
                      Ending{"CarLeftDuringTheOffer", R"(teleport 96 1.2 60 90
drive throttle 0.5
wait-until shown "Canal Jumps" 5s
drive throttle 0 brake 1
wait 1s
press HUD/CarCanvas/carDoorBtn2
wait-until inactive HUD/ChallengeCanvas/ChallengeCall 5s
expect timescale 1
)"}),
    [](const ::testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

// A drift course that runs out of time after a mega-ramp run returns the player from the drift
// alone: the car stays off the ramp's return point, the traffic the drift took comes back. The same
// ramp run again ends back in the open world too.
TEST(ChallengesPlayTest, AMegaRampRunADriftTimeOverAndTheRampAgain) {
  const std::string backInTheOpenWorld = kContinue + R"(wait-until active SpeedTraps 10s
expect near player 125 1.2 100 2
expect inactive MegaRamps/MegaRamp1
)";
  int status = -1;
  std::string out = play(kIntoTheCar + kMegaRamp1 + kToTheEnd + backInTheOpenWorld + kHarbourDrift + R"(wait-until shown "Time Over" 300s
expect far player 125 1.2 100 20
expect active TrafficContainer
)" + kMegaRamp1 + kToTheEnd + backInTheOpenWorld,
                         status);
  EXPECT_EQ(status, 0) << out;
}

// After a stunt course, a mega-ramp run shows its own totals (none), and Skip on the drift course
// that follows skips that drift: handling back to normal, the car left on the drift course.
TEST(ChallengesPlayTest, SkipAndTotalsBelongToTheChallengeThatRuns) {
  int status = -1;
  std::string out = play(kIntoTheCar + kRooftopStunts + kToTheEnd + "expect shown \"15\"\n" + kContinue + kMegaRamp1 +
                             kToTheEnd + "expect not-shown \"15\"\n" + kContinue + "wait-until active SpeedTraps 10s\n" + kHarbourDrift + R"(mark
press HUD/CarCanvas/Skip
wait-until event Level_Skipped 20s
expect event DriftLevel_Completed 1
expect no-event StuntLevel_Completed
expect pref driftMode int 0
expect far player 180 1.2 95 30
expect inactive HUD/CarCanvas/Skip
)",
                         status);
  EXPECT_EQ(status, 0) << out;
}

// Water ends the course at once, and three seconds later the car's engine sound is off.
TEST(ChallengesPlayTest, WaterEndsTheCourseAndSilencesTheCar) {
  int status = -1;
  std::string out = play(kIntoTheCar + intoCourse("60", "Canal Jumps") + R"(teleport 267 1.5 -10 0
wait 100ms
expect inactive HUD/CarCanvas/Skip
expect active Coupe/EngineSound
wait-until active HUD/ChallengeCanvas/Failed 5s
expect inactive Coupe/EngineSound
)",
                         status);
  EXPECT_EQ(status, 0) << out;
}

// The mega ramp that ends in the result panel stops the car on its landing.
TEST(ChallengesPlayTest, TheMegaRampResultEndStopsTheCar) {
  int status = -1;
  std::string out = play(kIntoTheCar + intoCourse("140", "Mega Ramp") + R"(drive throttle 1
wait-until active HUD/PauseCanvas/MegaRampResult 30s
drive throttle 0
wait 4s
expect near player 265 9.5 -157 6
)",
                         status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace cd
