// Renders hoardex-leaks' page in headless Chromium, as a user opens it, and checks from
// the rendered page that each flame graph and each chart of memory over time is drawn
// where the page puts it (inside its figure, at its own size, on the page) and is not
// blank: the pixels of its box in a screenshot hold the drawing's colours. Nothing may be
// fetched, and the page runs with scripts off, as it needs none.
//   node render-page.js <chromium> <page.html> <screenshot.png> <profile-section.png>
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const [browserPath, page, shot, sectionShot] = process.argv.slice(2);
if (!sectionShot) {
  console.error('usage: render-page.js <chromium> <page.html> <screenshot.png> <section.png>');
  process.exit(2);
}

function fail(message) {
  console.error(message);
  process.exitCode = 1;
}

// The pixels of `box` (page coordinates) in `png`: how many differ from the white page,
// and how many colours they hold.
function inked(png, box) {
  let marked = 0;
  const colours = new Set();
  const left = Math.floor(box.x);
  const top = Math.floor(box.y);
  for (let y = top; y < Math.min(png.height, top + Math.floor(box.height)); ++y) {
    for (let x = left; x < Math.min(png.width, left + Math.floor(box.width)); ++x) {
      const i = (y * png.width + x) * 4;
      const [r, g, b] = [png.data[i], png.data[i + 1], png.data[i + 2]];
      if (r < 245 || g < 245 || b < 245) ++marked;
      colours.add((r << 16) | (g << 8) | b);
    }
  }
  return { marked, share: marked / Math.max(1, box.width * box.height), colours: colours.size };
}

async function main() {
  // Chromium refuses to start as root with its sandbox; a user's run keeps it.
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'hoardex-leaks-page-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    chromiumSandbox: !root,
    javaScriptEnabled: false,
    viewport: { width: 1400, height: 1000 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    const tab = browser.pages()[0] || (await browser.newPage());
    const fetched = [];
    await tab.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('file:') && path.resolve(new URL(url).pathname) === path.resolve(page)) {
        return route.continue();
      }
      fetched.push(url);
      return route.abort();
    });
    await tab.goto('file://' + path.resolve(page));
    if (fetched.length > 0) fail('the page fetched: ' + fetched.join(', '));
    if ((await tab.locator('script').count()) > 0) fail('the page holds a script');
    const size = await tab.evaluate(() => ({
      width: document.documentElement.scrollWidth,
      height: document.documentElement.scrollHeight,
    }));
    await tab.screenshot({ path: shot, fullPage: true });
    const png = PNG.sync.read(fs.readFileSync(shot));

    // Each drawing: at least `share` of its box inked, in at least `colours` colours.
    const drawings = [
      { selector: 'figure[id^="flame-"] > svg.flame', share: 0.3, colours: 3, least: 1 },
      { selector: 'figure.over-time > svg.chart', share: 0.05, colours: 3, least: 2 },
    ];
    const seen = {};
    for (const drawing of drawings) {
      const found = tab.locator(drawing.selector);
      const count = await found.count();
      seen[drawing.selector] = count;
      if (count < drawing.least) fail(`${count} of ${drawing.selector}, expected ${drawing.least}`);
      for (let i = 0; i < count; ++i) {
        const svg = found.nth(i);
        const name = `${drawing.selector} #${i + 1}`;
        const box = await svg.boundingBox();
        const figure = await svg.locator('xpath=..').boundingBox();
        const width = Number(await svg.getAttribute('width'));
        const height = Number(await svg.getAttribute('height'));
        if (!box || !figure) {
          fail(`${name} is not drawn`);
          continue;
        }
        if (Math.abs(box.width - width) > 1 || Math.abs(box.height - height) > 1) {
          fail(`${name} is drawn ${box.width}x${box.height}, the page says ${width}x${height}`);
        }
        if (box.x < figure.x - 1 || box.y < figure.y - 1 ||
            box.x + box.width > figure.x + figure.width + 1 ||
            box.y + box.height > figure.y + figure.height + 1) {
          fail(`${name} is drawn outside its figure`);
        }
        if (box.x < 0 || box.y < 0 || box.x + box.width > size.width ||
            box.y + box.height > size.height) {
          fail(`${name} is drawn off the page`);
        }
        const ink = inked(png, box);
        if (ink.share < drawing.share || ink.colours < drawing.colours) {
          fail(`${name} is blank: ${(100 * ink.share).toFixed(1)}% of its box inked in ` +
               `${ink.colours} colours`);
        }
      }
    }
    const section = tab.locator('section', { has: tab.locator('svg.flame') }).first();
    await section.screenshot({ path: sectionShot });
    console.log(JSON.stringify({ page: size, drawings: seen }));
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
