// The interactive chart in a real browser: Debian's Chromium, driven by playwright-core.
//
//   node chart_browser_test.mjs --replay PROGRAM --fixture CHART_FIXTURE --samples DIR
//                               --modules NODE_DIR --out DIR
//
// On the sample: the page loads with no console error and asks for nothing over the network; the
// read-out at the bar under the mouse shows the replay's table row and each open order's opening
// as the trade list gives it; the wheel zooms around the cursor, a drag pans, a double click shows
// the whole history; each layer switches off and on; the series' colours are told apart. At the
// laptop sizes 1024x700 and 1366x768: the caption opens and closes, the named parts lie within
// the window without overlapping, pending prices and open orders in sight, the time labels whole
// and clear of the read-out; on daily bars they are dates alone.
// On chart_fixture's made-up run: a screenshot matches chart_fixture_page.png (beside this file)
// within a small pixel tolerance. It leaves PNG pictures of the sample's SVG chart and page in
// the --out folder. Exit code 77 (a skip for CTest) only where Chromium cannot start;
// VALDREM_UPDATE_CHART_REFERENCE=1 writes the stored screenshot anew.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { checks, finish, readArgs, startBrowser } from "../../support/browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const reference = path.join(here, "chart_fixture_page.png");

// A screenshot matches when at most 0.1% of its pixels differ from the stored one by more than
// 40 (of 255) in a colour channel: room for anti-aliasing and font hinting, none for a series
// that is drawn differently.
const CHANNEL_TOLERANCE = 40;
const PIXEL_SHARE = 0.001;

const args = readArgs("chart_browser_test", ["replay", "fixture", "samples", "modules", "out"]);

// ---- the files: the sample's table and charts, the fixture's charts
fs.mkdirSync(args.out, { recursive: true });
const out = (name) => path.join(args.out, name);
execFileSync(args.replay, [
  "--history", path.join(args.samples, "eurusd_h1.csv"),
  "--settings", path.join(args.samples, "eurusd_h1.settings"), "--quiet",
  "--title", "EURUSD H1 (sample)", "--out", out("eurusd_h1.csv"), "--chart", out("eurusd_h1.svg"),
  "--html", out("eurusd_h1.html"), "--trades", out("eurusd_h1_trades.csv")]);
execFileSync(args.fixture, [out("fixture.svg"), out("fixture.html")]);
const table = readCsv(out("eurusd_h1.csv"));
const tradeList = readCsv(out("eurusd_h1_trades.csv"));

// The sample's bars as daily bars (a D1 export), replayed with the same settings.
(function () {
  const days = [];
  for (const line of fs.readFileSync(path.join(args.samples, "eurusd_h1.csv"), "utf8").trim().split("\n")) {
    const [date, , open, high, low, close, volume] = line.split(",");
    const day = days[days.length - 1];
    if (!day || day[0] !== date) {
      days.push([date, "00:00", open, high, low, close, Number(volume)]);
    } else {
      day[3] = String(Math.max(Number(day[3]), Number(high)).toFixed(5));
      day[4] = String(Math.min(Number(day[4]), Number(low)).toFixed(5));
      day[5] = close;
      day[6] += Number(volume);
    }
  }
  fs.writeFileSync(out("eurusd_d1.csv"), days.map((d) => d.join(",")).join("\n") + "\n");
})();
execFileSync(args.replay, [
  "--history", out("eurusd_d1.csv"), "--settings", path.join(args.samples, "eurusd_h1.settings"),
  "--quiet", "--out", out("eurusd_d1_table.csv"), "--chart", out("eurusd_d1.svg"),
  "--html", out("eurusd_d1.html")]);

function readCsv(file) {
  const lines = fs.readFileSync(file, "utf8").trim().split("\n");
  const names = lines[0].split(",");
  return lines.slice(1).map((line) => {
    const cells = line.split(",");
    return Object.fromEntries(names.map((n, i) => [n, cells[i]]));
  });
}

// ---- the browser
const browser = await startBrowser(args.modules, { width: 1280, height: 800 });
const { context } = browser;
const { check, counts } = checks();

// A page of the context that records console errors, page errors and every request that is not
// the page's own file.
async function open(file, viewport) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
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
        ? Array.from(cell.children, (d) => d.dataset.table).join(";")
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
    // Each open order with its opening: the time and price of the trade list.
    const opened = await sample.page.evaluate(() => Array.from(
      document.querySelectorAll("#readout .exit .opened"),
      (o) => [o.parentElement.dataset.table.split(":")[0], o.dataset.openTime, o.dataset.openPrice,
              o.textContent]));
    assert.equal(opened.length, table[i].exits === "" ? 0 : table[i].exits.split(";").length);
    for (const [id, time, price, text] of opened) {
      const trade = tradeList.find((t) => t.id === id);
      assert.deepEqual([time, price], [trade.openTime, trade.openPrice], "order " + id);
      assert.ok(text.includes(trade.openTime) && text.includes(trade.openPrice), text);
    }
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

// ---- laptop screens

// The page at a window size: its parts' boxes, the time labels as drawn, the caption's state.
async function layout(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
    const named = {
      title: document.getElementById("title"), toolbar: document.getElementById("toolbar"),
      canvas: document.getElementById("canvas"), readout: document.getElementById("readout"),
      pendingBuy: document.querySelector('#readout [data-field="pendingBuy"]'),
      pendingSell: document.querySelector('#readout [data-field="pendingSell"]'),
      exits: document.querySelector('#readout [data-field="exits"]'),
    };
    for (const [i, e] of Array.from(document.querySelectorAll("#readout .exit")).entries()) named["order" + i] = e;
    const boxes = {};
    for (const [k, e] of Object.entries(named)) boxes[k] = box(e);
    return { boxes, header: box(document.querySelector("header")), open: document.getElementById("about").open,
             captionShown: document.getElementById("caption").checkVisibility(),
             labels: window.valdremChart.timeLabels(), width: innerWidth, height: innerHeight };
  });
}

function overlap(a, b) {
  return Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
         Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
}

for (const [width, height] of [[1024, 700], [1366, 768]]) {
  await check("at " + width + "x" + height + ": parts in the window, apart, the orders in sight", async () => {
    const { page, problems } = await open(out("eurusd_h1.html"), { width, height });
    // A bar with two open orders where the sample has one, else one; the mouse on it.
    const bar = table.findIndex((r) => r.exits.split(";").length > 1);
    await pointAt(page, bar > 0 ? bar : table.findIndex((r) => r.exits !== ""));
    await page.waitForTimeout(100);
    let l = await layout(page);
    assert.equal(l.open, false, "the caption is closed on a screen this low");
    assert.equal(l.captionShown, false);
    for (const [name, b] of Object.entries(l.boxes)) {
      assert.ok(b.width > 0 && b.height > 0, name + " is not shown");
      assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width + 0.5 && b.bottom <= height + 0.5,
                name + " lies outside the " + width + "x" + height + " window: " + JSON.stringify(b));
    }
    assert.ok(Object.keys(l.boxes).some((k) => k.startsWith("order")), "no open order shown");
    const parts = ["toolbar", "canvas", "readout"];
    for (const [i, a] of parts.entries()) {
      assert.equal(overlap(l.header, l.boxes[a]), 0, "the header overlaps " + a);
      for (const b of parts.slice(i + 1)) assert.equal(overlap(l.boxes[a], l.boxes[b]), 0, a + " overlaps " + b);
    }
    // The caption and the toolbar leave the chart the room: a fifth of the height at most.
    assert.ok(l.boxes.toolbar.bottom <= height / 5, "caption and toolbar end at " + l.boxes.toolbar.bottom);
    // Time labels: whole on the canvas, apart, clear of the read-out.
    assert.ok(l.labels.length >= 3, JSON.stringify(l.labels));
    for (const [i, t] of l.labels.entries()) {
      assert.ok(t.left >= l.boxes.canvas.left && t.right <= l.boxes.canvas.right, JSON.stringify(t));
      assert.ok(t.right <= l.boxes.readout.left, "label " + t.text + " runs into the read-out");
      if (i) assert.ok(t.left > l.labels[i - 1].right, "labels overlap: " + JSON.stringify(l.labels.slice(i - 1, i + 1)));
      assert.match(t.text, /^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}$/);
    }
    // The last label of the newest bars sits at the right edge of the panel, not beyond it.
    await page.evaluate(() => window.valdremChart.setView(window.valdremChart.bars - 137, 137));
    l = await layout(page);
    const last = l.labels[l.labels.length - 1];
    assert.ok(last.right <= l.boxes.canvas.right && last.right <= l.boxes.readout.left, JSON.stringify(last));

    // The caption opens, shows the settings and gives the room back when it closes.
    const plotHeight = l.boxes.canvas.height;
    await page.click("#about > summary");
    await page.waitForTimeout(100);
    l = await layout(page);
    assert.equal(l.open, true);
    assert.ok(l.captionShown, "the opened caption shows nothing");
    assert.ok(l.boxes.canvas.height < plotHeight, "the chart did not make room for the caption");
    assert.ok(l.boxes.canvas.bottom <= height + 0.5);
    await page.click("#about > summary");
    await page.waitForTimeout(100);
    l = await layout(page);
    assert.equal(l.open, false);
    assert.equal(l.boxes.canvas.height, plotHeight);
    await page.screenshot({ path: out("eurusd_h1_page_" + width + "x" + height + ".png") });
    assert.deepEqual(problems, []);
    await page.close();
  });
}

await check("daily bars: the time axis gives dates alone", async () => {
  const { page, problems } = await open(out("eurusd_d1.html"), { width: 1024, height: 700 });
  await page.evaluate(() => window.valdremChart.setView(0, window.valdremChart.bars));
  const labels = await page.evaluate(() => window.valdremChart.timeLabels().map((t) => t.text));
  assert.ok(labels.length >= 3, labels.join());
  for (const t of labels) assert.match(t, /^\d{4}\.\d{2}\.\d{2}$/);
  assert.deepEqual(problems, []);
  await page.close();
});

// CIE 1976 colour difference of two "#rrggbb" colours (sRGB, D65).
function deltaE(a, b) {
  const lab = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    const f = (t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
    const x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return [116 * y - 16, 500 * (x - y), 200 * (y - z)];
  };
  const [p, q] = [lab(a), lab(b)];
  return Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

await check("the series of the price panel are told apart by colour", async () => {
  const series = await sample.page.evaluate(
    () => JSON.parse(document.getElementById("chart-data").textContent).series);
  // Series that show one thing share a colour: a line and its bands, an order's opening and its
  // exit level, an RSI line with its price levels and thresholds. The marks beyond the panel take
  // each series' own colour; the down candles are drawn in red.
  const same = [["line0", "band0"], ["line1", "band1"], ["entryBuy", "exitBuy"],
                ["entrySell", "exitSell"], ["rsiLevels0", "rsi0", "rsi0Thresholds"],
                ["rsiLevels1", "rsi1", "rsi1Thresholds"]];
  const meaning = (key) => (same.find((g) => g.includes(key)) || [key])[0];
  const colours = {};
  for (const s of series.price.concat(series.rsi)) {
    if (s.key === "clipped") continue;
    const m = meaning(s.key);
    if (colours[m] !== undefined) assert.equal(s.colour, colours[m], s.key);
    colours[m] = s.colour;
  }
  colours.candlesDown = "#c0392b";
  const keys = Object.keys(colours);
  assert.ok(keys.length >= 15, keys.join());
  for (const [i, a] of keys.entries()) {
    for (const b of keys.slice(i + 1)) {
      const d = deltaE(colours[a], colours[b]);
      // 27: lines two pixels wide, told apart at a glance on white.
      assert.ok(d >= 27, a + " " + colours[a] + " and " + b + " " + colours[b] + " differ by " + d.toFixed(1));
    }
  }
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

await finish(browser, counts);
