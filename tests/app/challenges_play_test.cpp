// Challenges played as a player plays them: driven into with the HUD's controls, read off the screen.
#include <gtest/gtest.h>

#include <sstream>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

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
wait 3.5s
expect not-shown "Time Over"
)",
                         status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace cd
