// The interactive chart in a real browser: Debian's Chromium, driven by playwright-core.
//
//   node chart_browser_test.mjs --replay PROGRAM --fixture CHART_FIXTURE --samples DIR
//                               --modules NODE_DIR --out DIR
//
// On the sample: the page loads with no console error and asks for nothing over the network; the
// read-out at the bar under the mouse shows the replay's table row; the wheel zooms around the
// cursor, a drag pans, a double click shows the whole history; each layer switches off and on.
// On chart_fixture's made-up run: a screenshot matches chart_fixture_page.png (beside this file)
// within a small pixel tolerance. It leaves PNG pictures of the sample's SVG chart and page in
// the --out folder. Exit code 77 (a skip for CTest) only where Chromium cannot start;
// VALDREM_UPDATE_CHART_REFERENCE=1 writes the stored screenshot anew.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const reference = path.join(here, "chart_fixture_page.png");
const SKIP = 77;

// A screenshot matches when at most 0.1% of its pixels differ from the stored one by more than
// 40 (of 255) in a colour channel: room for anti-aliasing and font hinting, none for a series
// that is drawn differently.
const CHANNEL_TOLERANCE = 40;
const PIXEL_SHARE = 0.001;

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const name of ["replay", "fixture", "samples", "modules", "out"]) {
  if (!args[name]) {
    console.error("chart_browser_test: --" + name + " is missing");
    process.exit(2);
  }
}

let chromium;
try {
  chromium = createRequire(path.resolve(args.modules, "package.json"))("playwright-core").chromium;
} catch (e) {
  console.error("FAILED: playwright-core is not in " + args.modules + ": run bash tools/setup.sh");
  process.exit(1);
}

// ---- the files: the sample's table and charts, the fixture's charts
fs.mkdirSync(args.out, { recursive: true });
const out = (name) => path.join(args.out, name);
execFileSync(args.replay, [
  "--history", path.join(args.samples, "eurusd_h1.csv"),
  "--settings", path.join(args.samples, "eurusd_h1.settings"), "--quiet",
  "--title", "EURUSD H1 (sample)", "--out", out("eurusd_h1.csv"), "--chart", out("eurusd_h1.svg"),
  "--html", out("eurusd_h1.html")]);
execFileSync(args.fixture, [out("fixture.svg"), out("fixture.html")]);
const table = readCsv(out("eurusd_h1.csv"));

function readCsv(file) {
  const lines = fs.readFileSync(file, "utf8").trim().split("\n");
  const names = lines[0].split(",");
  return lines.slice(1).map((line) => {
    const cells = line.split(",");
    return Object.fromEntries(names.map((n, i) => [n, cells[i]]));
  });
}

// ---- the browser
const browserArgs = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--font-render-hinting=none", "--force-color-profile=srgb"];
const executable = process.env.VALDREM_CHROMIUM || "/usr/bin/chromium";  // another one to try
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "valdrem-chromium-"));
let context;
try {
  if (!fs.existsSync(executable)) throw new Error(executable + " is not installed");
  context = await chromium.launchPersistentContext(profile, {
    executablePath: executable, args: browserArgs, headless: true,
    viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1, reducedMotion: "reduce",
  });
} catch (e) {
  console.log("SKIPPED: Chromium cannot start here: " + String(e.message).split("\n")[0]);
  fs.rmSync(profile, { recursive: true, force: true });
  process.exit(SKIP);
}

let passed = 0, failed = 0;
async function check(name, body) {
  try {
    await body();
    passed += 1;
    console.log("ok: " + name);
  } catch (e) {
    failed += 1;
    console.log("FAILED: " + name + "\n" + (e.stack || e));
  }
}

// A page of the context that records console errors, page errors and every request that is not
// the page's own file.
async function open(file) {
  const page = await context.newPage();
  const problems = [];
  const own = pathToFileURL(file).href;
  page.on("console", (m) => { if (m.type() === "error") problems.push("console: " + m.text()); });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("request", (r) => { if (r.url() !== own) problems.push("request: " + r.url()); });
  await page.goto(own);
  await page.waitForFunction(() => window.valdremChart !== undefined);
  return { page, problems };
}

// The read-out's cells, by the table's column names; the exits as the table writes them.
async function readout(page) {
  return page.evaluate(() => {
    const cells = {};
    for (const cell of document.querySelectorAll("#readout [data-field]")) {
      cells[cell.dataset.field] = cell.dataset.field === "exits"
        ? Array.from(cell.children, (d) => d.textContent).join(";")
        : cell.textContent;
    }
    return cells;
  });
}

// Moves the mouse onto bar i (in the middle of the price panel) after showing the bars around it.
async function pointAt(page, i) {
  await page.evaluate((i) => window.valdremChart.setView(i - 60, 120), i);
  const x = await page.evaluate((i) => window.valdremChart.barX(i), i);
  const box = await page.locator("#canvas").boundingBox();
  await page.mouse.move(x, box.y + box.height * 0.3);
  return { x, y: box.y + box.height * 0.3 };
}

const sample = await open(out("eurusd_h1.html"));

await check("the sample page loads without console errors and asks for nothing", async () => {
  await sample.page.waitForTimeout(200);
  assert.deepEqual(sample.problems, []);
  assert.equal(await sample.page.evaluate(() => window.valdremChart.bars), table.length);
  const view = await sample.page.evaluate(() => window.valdremChart.view());
  assert.deepEqual(view, { first: table.length - 300, count: 300 });
});

await check("the read-out at the bar under the cursor shows the table's row", async () => {
  // The sample trades one position at a time: a bar with an open position's exit level.
  const withExit = table.findIndex((r) => r.exits !== "");
  const buy = table.findIndex((r, i) => i > 100 && r.buySignal === "1");
  const sell = table.findIndex((r, i) => i > 100 && r.sellSignal === "1");
  const bars = [0, 28, 29, withExit, buy, sell, 3000, table.length - 1];
  assert.ok(withExit > 0 && buy > 0 && sell > 0);
  for (const i of bars) {
    await pointAt(sample.page, i);
    const shown = await readout(sample.page);
    // Every column of the table, and nothing else.
    assert.deepEqual(Object.keys(shown).sort(), Object.keys(table[i]).sort());
    for (const c of Object.keys(table[i])) assert.equal(shown[c], table[i][c], "bar " + i + ", " + c);
  }
  assert.deepEqual(sample.problems, []);
});

await check("the wheel zooms around the cursor, a drag pans, a double click shows it all", async () => {
  const { page } = sample;
  const at = 4000;
  const { x, y } = await pointAt(page, at);
  const barUnder = () => page.evaluate((x) => window.valdremChart.barAt(x), x);
  assert.equal(await barUnder(), at);
  await page.mouse.wheel(0, -100);  // in
  let view = await page.evaluate(() => window.valdremChart.view());
  assert.ok(Math.abs(view.count - 96) < 1e-9, JSON.stringify(view));
  assert.equal(await barUnder(), at);
  await page.mouse.wheel(0, 100);  // out again
  await page.mouse.wheel(0, 100);
  view = await page.evaluate(() => window.valdremChart.view());
  assert.ok(Math.abs(view.count - 150) < 1e-6, JSON.stringify(view));
  assert.equal(await barUnder(), at);

  const before = view.first;
  const step = await page.evaluate(() => window.valdremChart.barX(1) - window.valdremChart.barX(0));
  await page.mouse.down();
  await page.mouse.move(x + 300, y, { steps: 5 });
  await page.mouse.up();
  view = await page.evaluate(() => window.valdremChart.view());
  assert.ok(Math.abs(before - view.first - 300 / step) < 1e-6, JSON.stringify([before, view, step]));
  // The read-out follows the cursor during the drag: the bar now under it.
  const under = await page.evaluate((x) => window.valdremChart.barAt(x), x + 300);
  assert.equal((await readout(page)).time, table[under].time);

  await page.mouse.dblclick(x, y);
  view = await page.evaluate(() => window.valdremChart.view());
  assert.deepEqual(view, { first: 0, count: table.length });
  await page.keyboard.press("End");
  await page.keyboard.press("+");
  view = await page.evaluate(() => window.valdremChart.view());
  assert.ok(view.count < table.length && view.first + view.count <= table.length);
  assert.deepEqual(sample.problems, []);
});

await check("each layer switches off and on", async () => {
  const { page } = sample;
  // Bars 1500 to 1799 of the sample: a buy won and a buy lost, a sell lost, both sides' entries.
  await page.evaluate(() => window.valdremChart.setView(1500, 300));
  await page.mouse.move(5, 5);  // off the chart: no crosshair
  const image = () => page.evaluate(() => document.getElementById("canvas").toDataURL());
  const all = await image();
  const keys = await page.evaluate(() => Object.keys(window.valdremChart.layers()));
  assert.ok(keys.length >= 20, keys.join());
  for (const key of keys) {
    const box = page.locator('#toolbar input[data-layer="' + key + '"]');
    await box.click();
    assert.equal((await page.evaluate(() => window.valdremChart.layers()))[key], false, key);
    assert.notEqual(await image(), all, key + " switched off changes nothing");
    await box.click();
    assert.equal(await image(), all, key + " switched on again");
  }
  assert.deepEqual(sample.problems, []);
});

// Compares two PNG files in the browser: the share of pixels that differ by more than the
// tolerance in any channel, and the largest difference.
async function comparePng(page, a, b) {
  const load = (f) => "data:image/png;base64," + fs.readFileSync(f).toString("base64");
  return page.evaluate(async ([a, b, tolerance]) => {
    const pixels = async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height);
    };
    const [p, q] = [await pixels(a), await pixels(b)];
    if (p.width !== q.width || p.height !== q.height) {
      return { size: [p.width, p.height, q.width, q.height] };
    }
    let differing = 0, largest = 0;
    for (let i = 0; i < p.data.length; i += 4) {
      let d = 0;
      for (let k = 0; k < 3; ++k) d = Math.max(d, Math.abs(p.data[i + k] - q.data[i + k]));
      largest = Math.max(largest, d);
      if (d > tolerance) differing += 1;
    }
    return { share: differing / (p.width * p.height), largest };
  }, [load(a), load(b), CHANNEL_TOLERANCE]);
}

await check("a screenshot of the made-up run matches the stored one", async () => {
  const fixture = await open(out("fixture.html"));
  await pointAt(fixture.page, 60);
  await fixture.page.evaluate(() => window.valdremChart.setView(0, 120));
  const shot = out("chart_fixture_page.png");
  await fixture.page.screenshot({ path: shot, animations: "disabled", caret: "hide" });
  assert.deepEqual(fixture.problems, []);
  if (process.env.VALDREM_UPDATE_CHART_REFERENCE === "1") {
    fs.copyFileSync(shot, reference);
    console.log("wrote " + reference);
  }
  assert.ok(fs.existsSync(reference), "no stored screenshot " + reference +
            " (VALDREM_UPDATE_CHART_REFERENCE=1 writes it)");
  const result = await comparePng(fixture.page, shot, reference);
  console.log("screenshot against " + path.basename(reference) + ": " + JSON.stringify(result));
  assert.ok(result.share !== undefined, "sizes differ: " + JSON.stringify(result.size));
  assert.ok(result.share <= PIXEL_SHARE, (result.share * 100).toFixed(3) + "% of the pixels differ " +
            "by more than " + CHANNEL_TOLERANCE + " (at most " + PIXEL_SHARE * 100 + "%); see " + shot);
  await fixture.page.close();
});

await check("pictures of the sample's charts", async () => {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.goto(pathToFileURL(out("eurusd_h1.svg")).href);
  await page.screenshot({ path: out("eurusd_h1_chart.png"), fullPage: true });
  await page.close();
  await pointAt(sample.page, table.length - 40);
  await sample.page.evaluate(() => window.valdremChart.setView(5700, 300));
  await sample.page.screenshot({ path: out("eurusd_h1_page.png") });
  for (const f of ["eurusd_h1_chart.png", "eurusd_h1_page.png"]) {
    assert.ok(fs.statSync(out(f)).size > 10000, f);
    console.log("picture: " + out(f));
  }
});

await context.close();
fs.rmSync(profile, { recursive: true, force: true });
console.log(passed + " passed, " + failed + " failed");
process.exit(failed ? 1 : 0);
