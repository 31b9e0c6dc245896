// The 3D view of `citydrive serve` from the motorbike's and the helicopter's cameras, in Debian's
// headless Chromium at 1280x720: a player on foot summons each from the HUD, walks to it, gets on
// with the door key, and the view follows it (the vehicle near the middle, the picture changing as
// it moves; the helicopter seen rising as it climbs). Usage: node vehicles3d_e2e.mjs CITYDRIVE_BINARY OUTPUT_DIR
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  dismissDailyReward, hud, intoOpenWorld, launchBrowser, look, onScreen, openGame, startServer, step,
  stopServer, tap, testArgs, waitNoAd, waitScene,
} from './harness.mjs';

const [binary, out] = testArgs('vehicles3d_e2e.mjs');
const browser = await launchBrowser();
let failed = false;

const at = (page) => page.evaluate(() => window.citydrive.playerAt());
const waitCamera = (page, name) => page.waitForFunction((n) => window.citydrive.drawn.camera === n, name,
                                                        { timeout: 8000 });

// Summons `vehicle` from the on-foot HUD, walks up to it until its get-in button shows, and gets on.
async function summonAndBoard(page, vehicle, door, cameraName) {
  await tap(page, { text: 'Summon' });
  await tap(page, { text: vehicle });
  await waitNoAd(page, 20000);
  const doorBtn = page.locator(`#hud [data-path="HUD/CharacterCanvas/${door}"]`);
  await page.keyboard.down('ArrowUp');
  try {
    await doorBtn.waitFor({ state: 'visible', timeout: 15000 });
  } catch (e) {
    await page.screenshot({ path: path.join(out, `no-${door}.png`) });
    throw e;
  } finally {
    await page.keyboard.up('ArrowUp');
  }
  await page.keyboard.press('e');
  await waitCamera(page, cameraName);
  await page.waitForTimeout(700);
}

// Holds `key` for up to `ms`, sampling where the vehicle is drawn; the view must keep it near the middle.
async function moving(page, key, ms, enough) {
  const from = await at(page);
  const seen = [];
  let now = from;
  await page.keyboard.down(key);
  const t0 = Date.now();
  try {
    while (Date.now() - t0 < ms && !enough(from, now)) {
      await page.waitForTimeout(300);
      now = await at(page);
      seen.push(await onScreen(page));
    }
  } finally {
    await page.keyboard.up(key);
  }
  return { from, to: now, seen };
}

const nearMiddle = (seen, what) => {
  assert.ok(seen.length > 0, `${what}: no samples`);
  for (const s of seen) {
    assert.ok(s, `${what}: the player is not drawn`);
    const [x, y, z] = s;
    assert.ok(Math.abs(x) < 0.4 && Math.abs(y) < 0.8 && z < 1, `${what} at (${x}, ${y}) on screen`);
  }
};

// A fresh game on foot at the open world's start, clear ground ahead to summon onto; `play` takes
// it from there. The game quits cleanly after.
async function fromTheStart(play) {
  const server = await startServer(binary, ['--prefs', ':memory:', '--fresh', '--port', '0']);
  try {
    const { page, errors } = await openGame(browser, server.url);
    await waitScene(page, 'MainMenu', 40000);
    await dismissDailyReward(page);
    await intoOpenWorld(page);
    await waitCamera(page, 'CharacterCamera');
    await play(page);
    assert.deepEqual(errors, []);
    await page.close();
  } catch (e) {
    failed = true;
    console.error(e);
  }
  assert.deepEqual(await stopServer(server), { code: 0, signal: null });
}

// Boards `vehicle` and moves it with `key` until `enough`: the view alone draws with it in the
// middle, before and after, and changes; the screenshots with and without the HUD are `shot`.png
// and `shot`-view.png.
async function boardAndFollow(page, { vehicle, door, cameraName, what, key, enough, shot }) {
  await summonAndBoard(page, vehicle, door, cameraName);
  await hud(page, false);
  const before = await look(page);
  assert.ok(before.colours > 20, `the view has ${before.colours} colours`);
  assert.ok(before.playerCentre > 10, `${what}'s colour near the middle: ${before.playerCentre} samples`);
  const moved = await moving(page, key, 15000, enough);
  const after = await look(page);
  await page.screenshot({ path: path.join(out, `${shot}-view.png`) });
  await hud(page, true);
  await page.screenshot({ path: path.join(out, `${shot}.png`) });
  assert.notEqual(after.hash, before.hash);
  assert.ok(after.playerCentre > 10, `${what}'s colour near the middle after moving: ${after.playerCentre}`);
  nearMiddle(moved.seen, what);
  return moved;
}

const across = (a, b) => Math.hypot(b[0] - a[0], b[2] - a[2]);

try {
  await fromTheStart(async (page) => {
    step('the motorbike, summoned and walked to, ridden 40 m: the bike\'s camera follows it');
    const ride = await boardAndFollow(page, {
      vehicle: 'Motorbike', door: 'bikeDoorBtn', cameraName: 'BikeCamera', what: 'the bike', key: 'ArrowUp',
      enough: (a, b) => across(a, b) >= 40, shot: 'bike',
    });
    assert.ok(across(ride.from, ride.to) >= 40, `rode ${across(ride.from, ride.to).toFixed(1)} m`);

    step('off the bike: the character\'s camera');
    await page.keyboard.down('Space');
    await page.waitForTimeout(2500);
    await page.keyboard.up('Space');
    await tap(page, { path: 'HUD/BikeCanvas/statitcCarDoorBtn2' });
    await waitCamera(page, 'CharacterCamera');
  });

  await fromTheStart(async (page) => {
    step('the helicopter, summoned and walked to, climbing 15 m (Shift holds Up): its camera follows it up');
    const climb = await boardAndFollow(page, {
      vehicle: 'Helicopter', door: 'helicopterDoorBtn', cameraName: 'HelicopterCamera', what: 'the helicopter',
      key: 'Shift', enough: (a, b) => b[1] - a[1] >= 15, shot: 'helicopter',
    });
    assert.ok(climb.to[1] - climb.from[1] >= 15, `rose ${(climb.to[1] - climb.from[1]).toFixed(1)} m`);

    step('flying forward 30 m: the helicopter stays in the middle');
    const flight = await moving(page, 'ArrowUp', 8000, (a, b) => across(a, b) >= 30);
    assert.ok(across(flight.from, flight.to) >= 30, `flew ${across(flight.from, flight.to).toFixed(1)} m`);
    nearMiddle(flight.seen, 'the helicopter in flight');
  });
} finally {
  await browser.close();
}
if (failed) process.exit(1);
console.log('all steps held');
