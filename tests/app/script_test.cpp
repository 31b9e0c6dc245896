/*
 * Checks the play-script language from text to result: parsing commands into typed actions, the
 * exact wording of rejections, reading scripts from files, and writing values back as script text.
 * Most cases go through two helpers: one() takes a single line and hands back its action as the
 * expected type, and errorOf() takes a bad line and hands back the message. Both keep the rule
 * that a script is either accepted whole or rejected with an error and no commands. The file cases
 * work in a temporary directory, and one case takes the example out of the documentation and runs
 * it through PlayRunner.
 */
#include "script.h"

#include "options.h"
#include "runner.h"

#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cd::script {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Parses a one-command script and returns its action, failing the test on a rejection.
template <class T>
T one(const std::string& line) {
  // The script name given here is the prefix of every message, which is why expected errors start
  // with "t.play:".
  ParsedScript s = parseScript(line, "t.play");
  EXPECT_TRUE(s.ok()) << s.error;
  EXPECT_EQ(s.commands.size(), 1u) << line;
  // EXPECT_EQ reports a wrong count but doesn't stop the function, so this return keeps
  // commands[0] from being read out of an empty list. It also means every action type used with
  // one() must be default constructible.
  if (s.commands.size() != 1) return T{};
  // get_if gives null when the line parsed as a different action, where std::get would throw and
  // lose the message naming the line.
  const T* action = std::get_if<T>(&s.commands[0].action);
  EXPECT_NE(action, nullptr) << line << " parsed as another command";
  // After a mismatch the caller gets a default action, so its own expectations still run and may
  // fail as well; the first failure reported is the one to read.
  return action ? *action : T{};
}

// Parses text that must be refused and returns the message, so that callers can compare it in
// full.
std::string errorOf(const std::string& text) {
  ParsedScript s = parseScript(text, "t.play");
  EXPECT_FALSE(s.ok()) << text;
  // Nothing parsed before the bad line may be left over, or a caller that skipped the error check
  // could run half a script.
  EXPECT_TRUE(s.commands.empty());
  return s.error;
}

TEST(ScriptLines, CommentsBlanksQuotesAndLineNumbers) {
  ParsedScript s = parseScript(
      "# a tour\r\n"
      "\n"
      "   \t \n"
      "say \"hello \\\"world\\\" \\\\ # not a comment\"   # a comment\r\n"
      "call\tShop#2.Buy  3 # buy three\n"
      "wait 1",
      "t.play");
  ASSERT_TRUE(s.ok()) << s.error;
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[0].line, 4);
  // The text is unescaped and its # is kept, because a # inside quotes doesn't start a comment.
  EXPECT_EQ(std::get<Say>(s.commands[0].action).text, "hello \"world\" \\ # not a comment");
  // The source stays as typed, with its escapes; only the trailing comment and the space before it
  // are cut.
  EXPECT_EQ(s.commands[0].source, "say \"hello \\\"world\\\" \\\\ # not a comment\"");
  EXPECT_EQ(s.commands[1].line, 5);
  // The tab and the double space inside the command survive: source is a slice of the line, not
  // the words joined again.
  EXPECT_EQ(s.commands[1].source, "call\tShop#2.Buy  3");
  const Call& call = std::get<Call>(s.commands[1].action);
  EXPECT_EQ(call.className, "Shop");
  // The # in Shop#2.Buy stands inside a word, so it introduces the index and not a comment.
  EXPECT_EQ(call.nth, 2);
  EXPECT_EQ(call.op, "Buy");
  // The last line has no line break after it and must still become a command.
  EXPECT_EQ(s.commands[2].line, 6);
  EXPECT_EQ(s.name, "t.play");
}

TEST(ScriptLines, EmptyScriptHasNoCommands) {
  for (const char* text : {"", "\n\n", "# only\n  # comments"}) {
    // A script without commands is accepted: an empty command list alone is no sign of failure, so
    // callers have to look at ok().
    ParsedScript s = parseScript(text, "t.play");
    EXPECT_TRUE(s.ok()) << s.error;
    EXPECT_TRUE(s.commands.empty());
  }
}

TEST(ScriptTimes, UnitsAndPlainSeconds) {
  // Each unit is scaled to seconds: 1.5m is 1.5 * 60 = 90 and 24h is 24 * 3600 = 86400, the same
  // as 1d. 500ms has to be matched as milliseconds before its m can be taken for minutes.
  const std::pair<const char*, double> cases[] = {{"2.5", 2.5}, {"0", 0},      {"500ms", 0.5}, {"3s", 3},
                                                  {"2m", 120},  {"24h", 86400}, {"1d", 86400}, {".5s", 0.5},
                                                  {"1.5m", 90}};
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(one<Wait>(std::string("wait ") + text).seconds, seconds);
  }
  // The clock and the wait-until timeout take the same units as wait, so 250ms comes out as 0.25.
  EXPECT_DOUBLE_EQ(one<ClockAdvance>("clock advance 1d").seconds, 86400);
  EXPECT_DOUBLE_EQ(one<WaitUntil>("wait-until scene Menu 250ms").timeout, 0.25);
}

TEST(ScriptCommands, WaitUntilLoadAndPlayerMoves) {
  WaitUntil w = one<WaitUntil>("wait-until log \"Level loaded\"");
  EXPECT_EQ(w.kind, WaitKind::Log);
  EXPECT_EQ(w.what, "Level loaded");
  // No time was written, so the timeout falls back to 60 seconds.
  EXPECT_DOUBLE_EQ(w.timeout, 60);
  EXPECT_EQ(one<WaitUntil>("wait-until shown \"\"").what, "");
  EXPECT_EQ(one<WaitUntil>("wait-until event Level_Started0 5s").kind, WaitKind::Event);
  WaitUntil active = one<WaitUntil>("wait-until active HUD/CarCanvas/carDoorBtn2 3s");
  EXPECT_EQ(active.kind, WaitKind::Active);
  EXPECT_EQ(active.what, "HUD/CarCanvas/carDoorBtn2");
  EXPECT_DOUBLE_EQ(active.timeout, 3);
  EXPECT_EQ(one<WaitUntil>("wait-until inactive Character").kind, WaitKind::Inactive);

  Load byName = one<Load>("load Gameplay");
  EXPECT_EQ(byName.scene, "Gameplay");
  // The build index is optional and stays empty for a name; a bare number fills it and is kept as
  // text in scene too.
  EXPECT_FALSE(byName.buildIndex);
  Load byIndex = one<Load>("load 2");
  EXPECT_EQ(byIndex.scene, "2");
  EXPECT_EQ(byIndex.buildIndex, 2);
  EXPECT_FALSE(one<Load>("load \"2\"").buildIndex);  // quoted: a scene named 2

  EXPECT_EQ(one<Press>("press \"Canvas/Shop Panel/Buy\"").path, "Canvas/Shop Panel/Buy");
  EXPECT_EQ(one<Hold>("hold Canvas/Gas").path, "Canvas/Gas");
  EXPECT_EQ(one<Release>("release Canvas/Gas").path, "Canvas/Gas");
  Enter byClass = one<Enter>("enter FuelStation");
  EXPECT_EQ(byClass.by, EnterBy::Class);
  EXPECT_EQ(byClass.name, "FuelStation");
  // Zero records that no number was written. It can't clash with a written one, since those count
  // from 1 and #0 is refused. Call differs: without a number its nth is 1.
  EXPECT_EQ(byClass.nth, 0);
  Enter byNumber = one<Enter>("enter FuelStation#12");
  EXPECT_EQ(byNumber.by, EnterBy::Class);
  EXPECT_EQ(byNumber.name, "FuelStation");
  EXPECT_EQ(byNumber.nth, 12);
  Enter byTag = one<Enter>("enter tag:Finish");
  EXPECT_EQ(byTag.by, EnterBy::Tag);
  EXPECT_EQ(byTag.name, "Finish");
  Enter byPath = one<Enter>("enter \"path:City/Fuel Station/Pump\"");
  EXPECT_EQ(byPath.by, EnterBy::Path);
  EXPECT_EQ(byPath.name, "City/Fuel Station/Pump");
  // Only the first prefix is taken off, so whatever follows tag: belongs to the name.
  EXPECT_EQ(one<Enter>("enter tag:path:x").name, "path:x");  // a tag may read like a path
  // Leave has no fields to compare; the checks inside one() are the whole test.
  one<Leave>("leave");

  Teleport t = one<Teleport>("teleport 1 -2.5 3e2 90");
  EXPECT_EQ(t.position, (Vector3{1, -2.5f, 300}));
  EXPECT_EQ(t.yaw, 90.f);
  // A yaw left out stays empty, which keeps it apart from a yaw of 0 that was asked for.
  EXPECT_FALSE(one<Teleport>("teleport 0 0 0").yaw);
  EXPECT_FLOAT_EQ(one<Speed>("speed -20").kmh, -20);
  EXPECT_FLOAT_EQ(one<Tilt>("tilt -0.5").value, -0.5f);
}

TEST(ScriptCommands, CallArgumentsKeepTheirTypes) {
  // The spelling decides the type: digits alone make an int, a point or an exponent makes a float,
  // and quotes make a string. So 1e3 is the float 1000 and "3." is the float 3.
  Call c = one<Call>("call CashManager.AddCoins 5 2.5 -1 1e3 true false \"a b\" \"\" 3.");
  EXPECT_EQ(c.className, "CashManager");
  EXPECT_EQ(c.nth, 1);
  EXPECT_EQ(c.op, "AddCoins");
  std::vector<Arg> expected{5, 2.5f, -1, 1000.f, true, false, std::string("a b"), std::string(""), 3.f};
  // Arguments compare by type as well as value, so an int 1000 in place of 1000.f would fail here.
  EXPECT_EQ(c.args, expected);
  EXPECT_TRUE(one<Call>("call A.b").args.empty());
  // Quoting is how a script passes digits as text; std::get would throw if this had become an int.
  EXPECT_EQ(std::get<std::string>(one<Call>("call A.b \"5\"").args[0]), "5");
}

TEST(ScriptCommands, DriveInputs) {
  Drive d = one<Drive>("drive throttle 1 steer -0.5 brake 0 nitro on handbrake 0");
  // The settings are indexed below in the order they were written, so a shorter list must end the
  // test here.
  ASSERT_EQ(d.settings.size(), 5u);
  EXPECT_EQ(d.settings[0].input, DriveInput::Throttle);
  EXPECT_EQ(d.settings[0].value, 1.f);
  EXPECT_EQ(d.settings[1].input, DriveInput::Steer);
  EXPECT_EQ(d.settings[1].value, -0.5f);
  EXPECT_EQ(d.settings[3].input, DriveInput::Nitro);
  // Switches are stored as numbers like the pedals: on and 1 both give 1, off and 0 both give 0.
  EXPECT_EQ(d.settings[3].value, 1.f);
  EXPECT_EQ(d.settings[4].value, 0.f);
  EXPECT_EQ(one<Drive>("drive handbrake off nitro 1").settings[1].value, 1.f);
}

TEST(ScriptCommands, PrefsClockDeviceAndAds) {
  SetPref i = one<SetPref>("set-pref Coins int 500");
  EXPECT_EQ(i.key, "Coins");
  EXPECT_EQ(i.value, PrefValue(500));
  EXPECT_EQ(one<SetPref>("set-pref Volume float 0.25").value, PrefValue(0.25f));
  EXPECT_EQ(one<SetPref>("set-pref Name string \"Big Joe\"").value, PrefValue(std::string("Big Joe")));
  EXPECT_EQ(one<SetPref>("set-pref LastClaimed string \"\"").value, PrefValue(std::string()));
  EXPECT_EQ(one<DeletePref>("delete-pref Coins").key, "Coins");

  ClockSet quoted = one<ClockSet>("clock set \"2026-12-23 18:28:24\"");
  // Without quotes the date and the time arrive as two words, and the parser has to join them to
  // reach the same moment as the quoted form.
  ClockSet split = one<ClockSet>("clock set 2026-12-23 18:28:24");
  EXPECT_EQ(quoted.time.written, (DateTime{2026, 12, 23, 18, 28, 24}));
  EXPECT_EQ(split.time.written, quoted.time.written);
  // The trailing Z means UTC, hence an offset of zero minutes.
  EXPECT_EQ(one<ClockSet>("clock set 2026-12-23T00:00:00Z").time.offsetMinutes, 0);

  EXPECT_EQ(one<Network>("network carrier").reach, Reachability::Carrier);
  EXPECT_EQ(one<App>("app quit").event, AppEvent::Quit);

  AdsFill all = one<AdsFill>("ads fill off");
  // With no format named, the format stays empty and the setting isn't tied to a single one.
  EXPECT_FALSE(all.format);
  EXPECT_FALSE(all.on);
  AdsFill rewarded = one<AdsFill>("ads fill rewarded-interstitial on");
  // The longer name must be matched whole and not stop at "rewarded", which is a format of its
  // own.
  EXPECT_EQ(rewarded.format, AdFormat::RewardedInterstitial);
  EXPECT_TRUE(rewarded.on);
  EXPECT_EQ(one<AdsFill>("ads fill banner off").format, AdFormat::Banner);
  EXPECT_FALSE(one<AdsViewer>("ads viewer close").complete);
  EXPECT_TRUE(one<AdsViewer>("ads viewer complete").complete);
}

TEST(ScriptCommands, Expectations) {
  EXPECT_EQ(one<ExpectScene>("expect scene Gameplay").name, "Gameplay");
  ExpectPref absent = one<ExpectPref>("expect pref Coins absent");
  EXPECT_EQ(absent.key, "Coins");
  // The bare word absent leaves the value empty.
  EXPECT_FALSE(absent.value);
  EXPECT_EQ(one<ExpectPref>("expect pref Coins int 7").value, PrefValue(7));
  // Once a type has been given, the next word is plain data, so a preference holding the text
  // "absent" can still be expected.
  EXPECT_EQ(one<ExpectPref>("expect pref Mode string absent").value, PrefValue(std::string("absent")));
  EXPECT_FLOAT_EQ(one<ExpectTimescale>("expect timescale 0.5").value, 0.5f);
  ExpectEvent any = one<ExpectEvent>("expect event Level_Started0");
  EXPECT_FALSE(any.count);
  // A count of 0 must stay distinct from no count, so the field is tested for being empty on the
  // line above and for its value here.
  EXPECT_EQ(one<ExpectEvent>("expect event Level_Started0 0").count, 0);
  EXPECT_EQ(one<ExpectNoEvent>("expect no-event Crash").name, "Crash");
  EXPECT_EQ(one<ExpectLog>("expect log \"fetch failed\"").text, "fetch failed");
  EXPECT_TRUE(one<ExpectShown>("expect shown \"500\"").shown);
  // shown and not-shown share one action type and differ only in this flag; active and inactive,
  // and near and far, work the same way.
  EXPECT_FALSE(one<ExpectShown>("expect not-shown Drift").shown);
  EXPECT_TRUE(one<ExpectActive>("expect active Canvas/Menu").active);
  EXPECT_FALSE(one<ExpectActive>("expect inactive Canvas/Menu").active);
  EXPECT_EQ(one<ExpectNoLog>("expect no-log \"not ready\"").text, "not ready");
  ExpectNear near = one<ExpectNear>("expect near player 1 -2 3.5 10");
  EXPECT_EQ(near.path, "player");
  EXPECT_FLOAT_EQ(near.point.y, -2.f);
  EXPECT_FLOAT_EQ(near.point.z, 3.5f);
  EXPECT_FLOAT_EQ(near.radius, 10.f);
  EXPECT_TRUE(near.near);
  EXPECT_FALSE(one<ExpectNear>("expect far TorqCamera 0 0 0 5").near);
  ExpectAds ads = one<ExpectAds>("expect ads app-open 2");
  EXPECT_EQ(ads.kind, AdFormat::AppOpen);
  EXPECT_EQ(ads.count, 2);
  one<Mark>("mark");
  EXPECT_EQ(one<Dump>("dump").path, "");
  EXPECT_EQ(one<Dump>("dump Canvas/HUD").path, "Canvas/HUD");
}

TEST(ScriptErrors, BadLinesNameTheProblem) {
  // Messages are compared whole, so a change of wording, usage text or list of choices has to be
  // made here too. A bare word is echoed in single quotes and a quoted one in its double quotes,
  // which shows why "wait" is not the command wait. Numbers that are well formed but don't fit get
  // their own message: 1e40 is beyond a float and 99999999999 beyond an int.
  const std::pair<const char*, const char*> cases[] = {
      {"foo 1", "t.play:1: unknown command 'foo'"},
      {"\"wait\" 1", "t.play:1: unknown command \"wait\""},
      {"say \"open", "t.play:1: unterminated quoted text"},
      {"say \"a\\n\"", "t.play:1: bad escape '\\n' in quoted text (only \\\" and \\\\)"},
      {"say \"a\"b", "t.play:1: no space after the quoted text \"a\""},
      {"say a\"b\"", "t.play:1: quote inside the word 'a\"' (quote the whole text)"},
      {"wait", "t.play:1: wait: missing argument (usage: wait T)"},
      {"wait 1 2", "t.play:1: wait: too many arguments, '2' is one too many (usage: wait T)"},
      {"wait -3s", "t.play:1: wait: negative time '-3s'"},
      {"wait 3x", "t.play:1: wait: bad time '3x' (seconds, or a number with ms, s, m, h or d: 500ms, 3s, 2m, 24h, 1d)"},
      {"wait-until level 1", "t.play:1: wait-until: expected scene, event, log, shown, active or inactive, got 'level'"},
      {"wait-until active \"\"", "t.play:1: wait-until: path is empty"},
      {"tilt 1.5", "t.play:1: tilt: expected a value from -1 to 1, got '1.5'"},
      {"tilt", "t.play:1: tilt: missing argument (usage: tilt X)"},
      {"expect near player 1 2 3", "t.play:1: expect: missing argument (usage: expect near PATH X Y Z R)"},
      {"expect far Car 1 2 3 -1", "t.play:1: expect: negative distance '-1'"},
      {"expect near Car 1 2 z 4", "t.play:1: expect: expected a number, got 'z'"},
      {"expect no-log", "t.play:1: expect: missing argument (usage: expect no-log \"TEXT\")"},
      {"call Shop", "t.play:1: call: bad target 'Shop' (expected CLASS.OP or CLASS#N.OP)"},
      {"call Shop#0.Buy", "t.play:1: call: bad index in 'Shop#0.Buy' (CLASS#N.OP counts from 1)"},
      {"call Shop.Buy yes", "t.play:1: call: bad argument 'yes' (expected an int, a float, true, false or a quoted text)"},
      {"call Shop.Buy 99999999999", "t.play:1: call: int argument out of range: '99999999999'"},
      {"drive steer 2", "t.play:1: drive: steer: expected a value from -1 to 1, got '2'"},
      {"drive brake -0.5", "t.play:1: drive: brake: expected a value from 0 to 1, got '-0.5'"},
      {"drive nitro maybe", "t.play:1: drive: nitro: expected on, off, 1 or 0, got 'maybe'"},
      {"drive throttle", "t.play:1: drive: throttle has no value"},
      {"drive steer 1 steer 0", "t.play:1: drive: steer given twice"},
      {"drive gear 2", "t.play:1: drive: expected throttle, brake, steer, nitro or handbrake, got 'gear'"},
      {"set-pref Coins long 5", "t.play:1: set-pref: expected int, float or string, got 'long'"},
      {"set-pref Coins int 2.5", "t.play:1: set-pref: expected an int, got '2.5'"},
      {"set-pref \"\" int 2", "t.play:1: set-pref: key is empty"},
      {"clock set 2026-02-30", "t.play:1: clock: bad date-time '2026-02-30' (expected ISO-8601 such as 2026-12-23T18:28:24)"},
      {"clock rewind 1d", "t.play:1: clock: expected advance or set, got 'rewind'"},
      {"network 5g", "t.play:1: network: expected offline, wifi or carrier, got '5g'"},
      {"app crash", "t.play:1: app: expected pause, resume or quit, got 'crash'"},
      {"ads fill video on", "t.play:1: ads: expected banner, interstitial, rewarded, rewarded-interstitial or app-open, got 'video'"},
      {"ads viewer skip", "t.play:1: ads: expected complete or close, got 'skip'"},
      {"ads volume 3", "t.play:1: ads: expected fill or viewer, got 'volume'"},
      {"expect ads banner 1", "t.play:1: expect: expected interstitial, rewarded, rewarded-interstitial or app-open, got 'banner'"},
      {"expect ads rewarded -1", "t.play:1: expect: a count out of range: '-1'"},
      {"expect event Start many", "t.play:1: expect: expected a count, got 'many'"},
      {"expect pref Coins", "t.play:1: expect: missing argument (usage: expect pref KEY int|float|string VALUE, or expect pref KEY absent)"},
      {"expect colour red", "t.play:1: expect: expected scene, pref, timescale, event, no-event, log, no-log, shown, not-shown, active, inactive, near, far or ads, got 'colour'"},
      {"expect timescale \"1\"", "t.play:1: expect: expected a number, got \"1\""},
      {"expect scene", "t.play:1: expect: missing argument (usage: expect scene NAME)"},
      {"enter tag:", "t.play:1: enter: tag is empty"},
      {"enter Fuel.Station", "t.play:1: enter: expected CLASS, CLASS#N, tag:TAG or path:PATH, got 'Fuel.Station'"},
      {"enter \"FuelStation\"", "t.play:1: enter: expected CLASS, CLASS#N, tag:TAG or path:PATH, got \"FuelStation\""},
      {"enter path:", "t.play:1: enter: path is empty"},
      {"enter FuelStation#0", "t.play:1: enter: bad index in 'FuelStation#0' (CLASS#N counts from 1)"},
      {"enter FuelStation#", "t.play:1: enter: bad index in 'FuelStation#' (CLASS#N counts from 1)"},
      {"enter FuelStation#-1", "t.play:1: enter: bad index in 'FuelStation#-1' (CLASS#N counts from 1)"},
      {"enter FuelStation#99999999999", "t.play:1: enter: bad index in 'FuelStation#99999999999' (CLASS#N counts from 1)"},
      {"enter Fuel-Station#2", "t.play:1: enter: expected CLASS, CLASS#N, tag:TAG or path:PATH, got 'Fuel-Station#2'"},
      {"teleport 1 2", "t.play:1: teleport: missing argument (usage: teleport X Y Z [YAW])"},
      {"teleport 1 2 nan", "t.play:1: teleport: expected a number, got 'nan'"},
      {"speed 1e40", "t.play:1: speed: number out of range: '1e40'"},
      {"mark now", "t.play:1: mark: too many arguments, 'now' is one too many (usage: mark)"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    // Every case is parsed as a script of its own, so the line in the message is 1 throughout.
    EXPECT_EQ(errorOf(line), message);
  }
}

TEST(ScriptErrors, FirstBadLineRejectsTheWholeScript) {
  ParsedScript s = parseScript("wait 1\nmark\n\nwiat 2\nfoo\n", "tour.play");
  EXPECT_EQ(s.error, "tour.play:4: unknown command 'wiat'");
  // The valid wait and mark ahead of the mistake are dropped with the rest.
  EXPECT_TRUE(s.commands.empty());
}

// Adds nothing to the temporary directory fixture but a suite name of its own; GoogleTest doesn't
// allow TEST and TEST_F in the same suite.
class ScriptFile : public TempDirTest {};

TEST_F(ScriptFile, ReadsAndNamesErrorsByThePathAsGiven) {
  // The three leading bytes are the UTF-8 byte order mark, which some editors write. It has to be
  // skipped, or the first word would not be read as wait.
  std::string good = write("good.play", "\xEF\xBB\xBFwait 1\nexpect scene Menu\n");
  ParsedScript s = parseScriptFile(good);
  ASSERT_TRUE(s.ok()) << s.error;
  EXPECT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.name, good);

  std::string bad = write("bad.play", "wait 1\nwait forever\n");
  // Only the start is compared, because the list of units that follows is already checked in full
  // by the error table.
  EXPECT_THAT(parseScriptFile(bad).error, StartsWith(bad + ":2: wait: bad time 'forever'"));
}

TEST_F(ScriptFile, UnreadableFile) {
  const std::string missing = (dir_ / "missing.play").string();
  // The message has no line number, since no line was read; its last part is the system's own text
  // for the failure.
  EXPECT_EQ(parseScriptFile(missing).error, missing + ": cannot read: No such file or directory");
  EXPECT_EQ(parseScriptFile(dir_.string()).error, dir_.string() + ": cannot read: Is a directory");
}

TEST(ScriptText, ScriptsMustBeUtf8) {
  // The column counts from 1 and points at the first byte of the bad sequence, even when a later
  // byte is what breaks it: say and its space and quote fill columns 1 to 5, so 0xed is at column
  // 6 although 0xa0 makes it a surrogate. In the first case caf takes 6 to 8 and the stray byte is
  // at 9.
  const std::pair<std::string, std::string> refused[] = {
      {"say \"caf\xe9\"\n", "test.play:1: not UTF-8 text (byte 0xe9 at column 9)"},
      {"wait 1s\nsay \"\xc0\xaf\"\n", "test.play:2: not UTF-8 text (byte 0xc0 at column 6)"},        // overlong '/'
      {"say \"\xed\xa0\x80\"\n", "test.play:1: not UTF-8 text (byte 0xed at column 6)"},             // a surrogate
      {"say \"\xf4\x90\x80\x80\"\n", "test.play:1: not UTF-8 text (byte 0xf4 at column 6)"},         // past U+10FFFF
      {"wait 1s\n\nsay \"\xe2\x82", "test.play:3: not UTF-8 text (byte 0xe2 at column 6)"},          // cut short
      {"say \"ok\"\nsay \"\x80\"\n", "test.play:2: not UTF-8 text (byte 0x80 at column 6)"},         // lone continuation
  };
  for (const auto& [text, error] : refused) {
    SCOPED_TRACE(error);
    EXPECT_EQ(parseScript(text, "test.play").error, error);
  }
  // The counterpart to the refusals: well-formed sequences of two, three and four bytes are
  // accepted.
  EXPECT_TRUE(parseScript("say \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97\"\n", "test.play").ok());
}

TEST_F(ScriptFile, OnlyRegularFilesOfBoundedSize) {
  const std::string fifo = (dir_ / "fifo.play").string();
  // Opening a FIFO to read normally blocks until a writer appears, and none comes here. The kind
  // of file must therefore be found out without such a wait, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = write("large.play", "wait 1s\n");
  // 4u << 20 is 4194304 bytes, so the file ends up one byte over the limit. The added bytes are
  // zeros, and the size must be what gets reported, not the content.
  std::filesystem::resize_file(large, (4u << 20) + 1);
  EXPECT_EQ(parseScriptFile(fifo).error, fifo + ": cannot read: not a regular file");
  // A device like this has no end, so reading until end of file would not return.
  EXPECT_EQ(parseScriptFile("/dev/zero").error, "/dev/zero: cannot read: not a regular file");
  EXPECT_EQ(parseScriptFile(large).error, large + ": cannot read: larger than 4 MiB");
}

TEST(ScriptDocs, TheDocumentedExamplePlays) {
  // Keeps docs/play-script.md honest: its example must be a script this parser accepts.
  const std::filesystem::path doc = std::filesystem::path(__FILE__).parent_path() / "../../docs/play-script.md";
  // The path is built from where this source was compiled, so the source tree has to be present
  // when the test runs.
  std::ifstream in(doc);
  ASSERT_TRUE(in) << doc;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t heading = content.find("### Example");
  ASSERT_NE(heading, std::string::npos);
  // The search wants a bare fence with the line break right after it; a language tag on the
  // example's opening fence would make it miss. The 4 used below is the length of this marker,
  // three backticks and the line break.
  size_t open = content.find("```\n", heading);
  size_t close = content.find("```", open + 4);
  ASSERT_NE(close, std::string::npos);
  // Line numbers in an error count from the first line of the example, not of the document.
  ParsedScript s = parseScript(content.substr(open + 4, close - open - 4), "example");
  EXPECT_TRUE(s.ok()) << s.error;
  // An empty block would parse without error too, so the count shows that the real example was
  // found.
  EXPECT_GT(s.commands.size(), 20u);
  // And it plays as written, every expectation holding.
  ParseResult options = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--quiet"});
  // Must stop the test on failure, since the options are dereferenced two lines down.
  ASSERT_TRUE(options.options) << options.error;
  std::ostringstream out, err;
  EXPECT_EQ(PlayRunner(*options.options, out, err).run(s), 0) << out.str() << err.str();
}

TEST(ScriptFormat, ArgumentsReadBackAsWritten) {
  EXPECT_EQ(formatArg(3), "3");
  // A whole float keeps its ".0"; written as 3 it would be read back as an int.
  EXPECT_EQ(formatArg(3.f), "3.0");
  EXPECT_EQ(formatArg(2.5f), "2.5");
  EXPECT_EQ(formatArg(true), "true");
  EXPECT_EQ(formatArg(std::string("say \"hi\"")), "\"say \\\"hi\\\"\"");
  // The short form is expected, not the digits of the nearest float, 0.100000001...; the round
  // trip below shows that it still reads back as the same value.
  EXPECT_EQ(formatPrefValue(PrefValue(0.1f)), "0.1");
  // Formats a text holding both characters that need escaping, a quote and a backslash, then
  // parses it: formatting and parsing have to agree on the escapes.
  Call c = one<Call>("call A.b " + formatArg(std::string("q\"\\")) + " " + formatArg(0.1f));
  EXPECT_EQ(c.args, (std::vector<Arg>{std::string("q\"\\"), 0.1f}));
}

}  // namespace
}  // namespace cd::script
