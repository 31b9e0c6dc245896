// The world in 3D in `citydrive serve`'s page, in Debian's headless Chromium at 1280x720 (software
// rendering): the view draws with the HUD hidden, the driven car in the middle of it, changing as
// it drives; the camera follows the car for 100 m; getting out switches to the character's camera;
// a drift course reached by driving there.
// Prints the figures the README states: the page's frame rate, bytes a second from the game while
// driving through traffic, the time from a key press to the game applying it, and the server's
// time per frame beside the game's own. Usage: node world3d_e2e.mjs CITYDRIVE_BINARY OUTPUT_DIR
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  bytesPerSecond, dismissDailyReward, hud, intoOpenWorld, launchBrowser, look, onScreen, openGame, startServer,
  step, stopServer, tap, testArgs, waitNoAd, waitScene,
} from './harness.mjs';

const [binary, out] = testArgs('world3d_e2e.mjs');
const server = await startServer(binary, ['--prefs', ':memory:', '--fresh', '--port', '0']);
const browser = await launchBrowser();
let failed = false;

const camera = (page) => page.evaluate(() => window.citydrive.drawn.camera);
const where = (page) => page.evaluate(() => window.citydrive.player());

try {
  const { page, errors } = await openGame(browser, server.url);
  await waitScene(page, 'MainMenu', 40000);
  await dismissDailyReward(page);
  await intoOpenWorld(page);

  step('on foot, the view is the character\'s camera');
  await page.waitForFunction(() => window.citydrive.drawn.camera === 'CharacterCamera', null, { timeout: 5000 });
  await page.waitForSelector('#hud [data-path="HUD/CharacterCanvas/carDoorBtn"]', { state: 'visible', timeout: 10000 });
  await page.screenshot({ path: path.join(out, 'on-foot.png') });

  step('in the car, the follow camera; the view alone draws, the driven car in its middle');
  await page.keyboard.press('e');
  await page.waitForFunction(() => window.citydrive.drawn.camera === 'TorqCamera', null, { timeout: 5000 });
  await page.waitForTimeout(500);
  await hud(page, false);
  const parked = await look(page);
  await page.screenshot({ path: path.join(out, 'view-in-car.png') });
  assert.ok(parked.colours > 20, `the view has ${parked.colours} colours`);
  assert.ok(parked.playerCentre > 10, `the car's colour near the middle: ${parked.playerCentre} samples`);

  step('driving 100 m: the view changes, the car stays near the middle');
  const start = await where(page);
  await page.keyboard.down('ArrowUp');
  const t0 = Date.now();
  let farthest = 0;
  let rate = null;
  const seen = [];
  const fps0 = await page.evaluate(() => ({ frames: window.citydrive.drawn.frames, t: performance.now() }));
  while (farthest < 100 && Date.now() - t0 < 25000) {
    if (!rate && Date.now() - t0 > 3000) rate = await bytesPerSecond(page, 3000);
    await page.waitForTimeout(400);
    const at = await where(page);
    farthest = Math.hypot(at[1] - start[1], at[2] - start[2]);
    seen.push(await onScreen(page));
  }
  const fps1 = await page.evaluate(() => ({ frames: window.citydrive.drawn.frames, t: performance.now() }));
  const driving = await look(page);
  await page.screenshot({ path: path.join(out, 'view-driving.png') });
  await hud(page, true);
  await page.screenshot({ path: path.join(out, 'driving-city.png') });
  await page.keyboard.up('ArrowUp');
  assert.ok(farthest >= 100, `drove ${farthest} m`);
  assert.notEqual(driving.hash, parked.hash);
  assert.ok(driving.playerCentre > 10, `the car's colour near the middle after driving: ${driving.playerCentre}`);
  for (const [x, y] of seen) assert.ok(Math.abs(x) < 0.35 && y > -0.9 && y < 0.4, `the car at (${x}, ${y}) on screen`);
  const fps = ((fps1.frames - fps0.frames) * 1000) / (fps1.t - fps0.t);

  step('a key press reaches the game within a frame or so');
  for (let i = 0; i < 10; i++) {
    await page.keyboard.down('Space');
    await page.waitForTimeout(120);
    await page.keyboard.up('Space');
    await page.waitForTimeout(120);
  }
  const latencies = await page.evaluate(() => window.citydrive.stats.latencies.slice(-20));
  latencies.sort((a, b) => a - b);
  const median = latencies[Math.floor(latencies.length / 2)];

  step('getting out switches to the character\'s camera');
  await page.keyboard.down('ArrowDown');
  await page.waitForTimeout(2500);
  await page.keyboard.up('ArrowDown');
  await tap(page, { path: 'HUD/CarCanvas/carDoorBtn2' });
  await page.waitForFunction(() => window.citydrive.drawn.camera === 'CharacterCamera', null, { timeout: 5000 });

  step('back in the car, driven by the map to the harbour: its drift course is offered, then runs');
  await page.keyboard.press('e');
  await page.waitForFunction(() => window.citydrive.drawn.camera === 'TorqCamera', null, { timeout: 5000 });
  const harbour = [110, -20];
  let steering = null;
  const steer = async (key) => {
    if (key === steering) return;
    if (steering) await page.keyboard.up(steering);
    steering = key;
    if (key) await page.keyboard.down(key);
  };
  const shownText = () => page.evaluate(() => [...document.querySelectorAll('#hud .text')]
    .filter((e) => e.checkVisibility()).map((e) => e.textContent).join('|'));
  await page.keyboard.down('ArrowUp');
  const t1 = Date.now();
  let offered = '';
  while (!/Harbour Drift/.test(offered) && Date.now() - t1 < 40000) {
    const [, x, z, yaw] = await where(page);
    const want = Math.atan2(harbour[0] - x, harbour[1] - z);
    const off = Math.atan2(Math.sin(want - yaw), Math.cos(want - yaw));
    await steer(off > 0.15 ? 'ArrowRight' : off < -0.15 ? 'ArrowLeft' : null);
    await page.waitForTimeout(150);
    offered = await shownText();
  }
  await steer(null);
  await page.keyboard.up('ArrowUp');
  assert.match(offered, /Harbour Drift/);
  // The offer counts down, the course loads (with an interstitial over it), then its clock runs.
  await page.waitForFunction(() => [...document.querySelectorAll('#hud .text')]
    .some((e) => e.checkVisibility() && /^0[0-4]:[0-5][0-9]$/.test(e.textContent)), null, { timeout: 40000 });
  await waitNoAd(page, 10000);
  await page.screenshot({ path: path.join(out, 'course.png') });

  console.log(`figures: ${fps.toFixed(1)} frames a second drawn at 1280x720; ${Math.round(rate.bytes)} bytes a second ` +
              `in ${Math.round(rate.messages)} messages while driving; a key press applied ${median.toFixed(1)} ms ` +
              `(median of ${latencies.length}) after it was sent, counted when the frame that applied it arrived`);
  assert.deepEqual(errors, []);
  await page.close();
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await browser.close();
}
const exit = await stopServer(server);
const served = server.out.match(/citydrive: served .*/);
console.log(served ? served[0] : 'no figures from the server');
assert.deepEqual(exit, { code: 0, signal: null });
if (failed) process.exit(1);
console.log('all steps held');
