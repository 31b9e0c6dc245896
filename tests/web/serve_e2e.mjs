// `citydrive serve` played as a person plays it, in Debian's headless Chromium: the menus clicked
// through, a walk to the car and its door button, the Gas held, a rewarded ad closed early, pause
// and resume, a second tab, tilt. Usage: node serve_e2e.mjs CITYDRIVE_BINARY OUTPUT_DIR
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  bytesPerSecond, dismissDailyReward, hold, intoOpenWorld, label, launchBrowser, openGame, startServer,
  step, stopServer, tap, testArgs, waitNoAd, waitScene,
} from './harness.mjs';

const [binary, out] = testArgs('serve_e2e.mjs');
const server = await startServer(binary, ['--prefs', ':memory:', '--fresh', '--port', '0']);
const browser = await launchBrowser();
let failed = false;
try {
  const { page, errors } = await openGame(browser, server.url);

  step('the start-up scenes run once the page connects, and end in the main menu');
  await waitScene(page, 'MainMenu', 40000);
  await dismissDailyReward(page);
  await waitNoAd(page);
  await page.screenshot({ path: path.join(out, 'main-menu.png') });
  const menuRate = await bytesPerSecond(page, 2000);
  console.log(`main menu: ${Math.round(menuRate.bytes)} bytes/s in ${Math.round(menuRate.messages)} messages/s`);
  assert.equal(await label(page, 'Canvas/Menu/Coins'), '0');

  step('a second tab is told the game is played elsewhere, and the first plays on');
  {
    const second = await openGame(browser, server.url);
    await second.page.waitForSelector('#notice:not([hidden])', { timeout: 10000 });
    assert.match(await second.page.textContent('#notice'), /this game is being played in another tab/);
    await second.page.close();
    assert.equal(await page.isVisible('#notice'), false);
  }

  step('a rewarded ad closed early pays nothing');
  await tap(page, { text: 'Free 100 coins' });
  await page.waitForSelector('#ads .ad[data-format="rewarded"]', { timeout: 10000 });
  assert.match(await page.textContent('#ads .ad'), /rewarded ad · (primary|second) network/);
  await page.click('#ads .ad button');
  await waitNoAd(page, 5000);
  await page.waitForTimeout(1000);
  assert.equal(await label(page, 'Canvas/Menu/Coins'), '0');

  step('settings: tilt controls, for the phone tilted later');
  await tap(page, { text: 'Settings' });
  await tap(page, { path: 'Canvas/Settings/Tabs/Controls' });
  await tap(page, { path: 'Canvas/Settings/Controls/Tilt' });
  await page.waitForSelector('#hud [data-path="Canvas/Settings/Controls/TiltIcon"]', { state: 'visible', timeout: 3000 });
  await tap(page, { path: 'Canvas/Settings/Close' });

  step('Play, a car, the open world');
  await intoOpenWorld(page);
  const door = '#hud [data-path="HUD/CharacterCanvas/carDoorBtn"]';
  await page.waitForSelector(door, { state: 'visible', timeout: 10000 });

  step('walking away from the car with S hides its door button; walking back with W shows it');
  await page.keyboard.down('s');
  await page.waitForTimeout(1500);
  await page.keyboard.up('s');
  await page.waitForSelector(door, { state: 'hidden', timeout: 3000 });
  await page.keyboard.down('w');
  await page.waitForSelector(door, { state: 'visible', timeout: 8000 });
  await page.keyboard.up('w');

  step('E presses the door button: the car HUD shows');
  await page.keyboard.press('e');
  await page.waitForSelector('#hud [data-path="HUD/CarCanvas/Gas"]', { state: 'visible', timeout: 5000 });

  step('Gas held for 3 s: the speed label reads above 20 km/h');
  const driving = await hold(page, 'HUD/CarCanvas/Gas', async () => {
    const rate = await bytesPerSecond(page, 3000);
    const speed = Number(await label(page, 'HUD/CarCanvas/Dashboard/Speed'));
    await page.screenshot({ path: path.join(out, 'driving.png') });
    return { rate, speed };
  });
  console.log(`driving: ${Math.round(driving.rate.bytes)} bytes/s in ${Math.round(driving.rate.messages)} messages/s, ${driving.speed} km/h`);
  assert.ok(driving.speed > 20, `speed ${driving.speed} km/h`);

  step('the phone tilted right turns the car (tilt controls)');
  {
    const before = await page.evaluate(() => window.citydrive.player()[3]);
    await page.keyboard.down('ArrowUp');
    for (let i = 0; i < 20; i++) {
      await page.evaluate(() => window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', { alpha: 0, beta: 0, gamma: 40 })));
      await page.waitForTimeout(100);
    }
    await page.keyboard.up('ArrowUp');
    await page.evaluate(() => window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', { alpha: 0, beta: 0, gamma: 0 })));
    const after = await page.evaluate(() => window.citydrive.player()[3]);
    const turned = Math.abs(Math.atan2(Math.sin(after - before), Math.cos(after - before)));
    assert.ok(turned > 0.2, `the car turned ${turned} rad`);
  }

  step('Esc presses pause: game time stops; Resume lets it run');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.citydrive.game.timeScale === 0, null, { timeout: 3000 });
  await tap(page, { text: 'Resume' });
  await page.waitForFunction(() => window.citydrive.game.timeScale === 1, null, { timeout: 3000 });

  step('the console shows no errors');
  assert.deepEqual(errors, []);
  await page.close();
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await browser.close();
}

step('Ctrl-C quits as the menu does and exits 0');
const exit = await stopServer(server);
assert.deepEqual(exit, { code: 0, signal: null });
assert.match(server.out, /app quit/);
if (failed) process.exit(1);
console.log('all steps held');
