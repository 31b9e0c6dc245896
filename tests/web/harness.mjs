// What the browser tests of `citydrive serve` share: the server as a child process, Debian's
// headless Chromium driven by Playwright, and steps a person takes on the page.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

// The browser by its executable path: CITYDRIVE_CHROMIUM, else the first of Debian's on PATH.
export function findChromium() {
  if (process.env.CITYDRIVE_CHROMIUM) return process.env.CITYDRIVE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium-headless-shell', 'chromium']) {
      const file = path.join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no headless Chromium on PATH: ./dev installs chromium-headless-shell (or set CITYDRIVE_CHROMIUM)');
}

// Starts `citydrive serve` with `args`; resolves once it printed the address it plays at.
export function startServer(binary, args) {
  const child = spawn(binary, ['serve', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const server = { child, out: '', err: '', exited: null };
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => { server.err += d; });
  server.exit = new Promise((resolve) => child.on('exit', (code, signal) => {
    server.exited = { code, signal };
    resolve(server.exited);
  }));
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      server.out += d;
      const m = server.out.match(/citydrive: playing at (\S+) \(Ctrl-C to quit\)/);
      if (m && !server.url) {
        server.url = m[1];
        resolve(server);
      }
    });
    server.exit.then((e) => reject(new Error(`citydrive serve exited (${JSON.stringify(e)}): ${server.err}`)));
  });
}

export async function stopServer(server) {
  if (server.exited) return server.exited;
  server.child.kill('SIGINT');
  return server.exit;
}

export async function launchBrowser() {
  // Chromium's sandbox cannot run as root; Playwright then passes --no-sandbox itself.
  return chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: typeof process.getuid === 'function' && process.getuid() !== 0,
  });
}

// A page of the game, with everything it logs as an error kept.
export async function openGame(browser, url, viewport = { width: 1280, height: 720 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  return { page, errors };
}

export function outputDir(dir) {
  mkdirSync(dir, { recursive: true });
  return dir;
}

export async function waitScene(page, scene, timeout = 30000) {
  await page.waitForFunction((s) => window.citydrive && window.citydrive.game.scene === s, scene, { timeout });
}

// No full-screen ad covers the game.
export async function waitNoAd(page, timeout = 15000) {
  await page.waitForFunction(() => document.querySelectorAll('#ads .ad').length === 0, null, { timeout });
}

// The button a player sees with exactly `text` on it, or at `path` in the scene.
export function button(page, { text, path: at }) {
  if (at) return page.locator(`#hud [data-path="${at}"]`);
  return page.locator('#hud button.ui:visible').filter({ hasText: new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) });
}

export async function tap(page, which) {
  await waitNoAd(page);
  const b = button(page, which).first();
  await b.waitFor({ state: 'visible', timeout: 15000 });
  await b.click();
}

export async function shown(page, selector) {
  return page.locator(selector).isVisible();
}

export async function label(page, at) {
  return (await page.locator(`#hud [data-path="${at}"]`).textContent()) || '';
}

// Holds the pointer down on the element at `at` while `during` runs, as a finger holds a button.
export async function hold(page, at, during) {
  const box = await page.locator(`#hud [data-path="${at}"]`).boundingBox();
  if (!box) throw new Error(`${at} is not on screen`);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  try {
    return await during();
  } finally {
    await page.mouse.up();
  }
}

export async function bytesPerSecond(page, ms) {
  const before = await page.evaluate(() => ({ ...window.citydrive.stats, now: performance.now() }));
  await page.waitForTimeout(ms);
  const after = await page.evaluate(() => ({ ...window.citydrive.stats, now: performance.now() }));
  const seconds = (after.now - before.now) / 1000;
  return { bytes: (after.bytes - before.bytes) / seconds, messages: (after.messages - before.messages) / seconds };
}

// From the main menu into the open world on foot: Play, the first car, the open world.
export async function intoOpenWorld(page) {
  await tap(page, { text: 'Play' });
  await waitScene(page, 'carSelection');
  await tap(page, { path: 'Canvas/Play' });
  await waitScene(page, 'ModeSelection');
  await tap(page, { text: 'Open World' });
  await waitScene(page, 'GamePlay');
  await waitNoAd(page);
}

// Closes the daily reward's panel when the main menu opens with it.
export async function dismissDailyReward(page) {
  await page.waitForTimeout(500);
  const close = page.locator('#hud .layer.dialog:visible button.ui:visible').filter({ hasText: /^Close$/ });
  if (await close.count()) await close.first().click();
}

// A test's command line (the citydrive binary and the folder for its screenshots, made here), or
// its usage and exit 2; and the line that names each step as it starts.
export function testArgs(script) {
  const [binary, out] = process.argv.slice(2);
  if (!binary || !out) {
    console.error(`usage: node ${script} CITYDRIVE_BINARY OUTPUT_DIR`);
    process.exit(2);
  }
  return [binary, outputDir(out)];
}
export const step = (text) => console.log(`-- ${text}`);

// What the 3D view shows: its picture's summary, where the player is drawn on screen, and the HUD
// (with the banners and the plan) hidden or shown over it.
export const look = (page) => page.evaluate(() => window.citydrive.look());
export const onScreen = (page) => page.evaluate(() => window.citydrive.playerOnScreen());
export const hud = (page, on) => page.evaluate((show) => {
  for (const id of ['hud', 'banners', 'plan']) document.getElementById(id).style.visibility = show ? '' : 'hidden';
}, on);
