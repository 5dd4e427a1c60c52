// The sweep's HTML report in a real browser: Debian's Chromium, driven by playwright-core.
//
//   node sweep_browser_test.mjs --python PYTHON --package PYTHON_DIR --history HISTORY.csv
//                               --settings SETTINGS --modules NODE_DIR --out DIR
//
// A small grid over the sample (python3 -m valdrem.sweep, split by date) writes the table and the
// report; the page loads with no console error and asks for nothing over the network; its top row
// equals the table's first row, cell for cell (numbers as the same doubles); the heat map has a
// cell for each pair of values; a row's click draws that run's equity curve; the warning about the
// in-sample best is there exactly when that run loses out of sample. It leaves a screenshot,
// sweep_report.png, in the --out folder. Exit code 77 (a skip for CTest) only where Chromium
// cannot start.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { checks, finish, readArgs, startBrowser } from "../support/browser.mjs";

const args = readArgs("sweep_browser_test", ["python", "package", "history", "settings", "modules", "out"]);

// ---- the sweep: the sample's settings with two parameters of three and two values
fs.mkdirSync(args.out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "valdrem-sweep-"));
const settings = fs.readFileSync(args.settings, "utf8").split("\n")
  .filter((line) => !/^\s*(limitLowBars|rsi0Threshold)\s*=/.test(line));
const grid = path.join(work, "grid.txt");
fs.writeFileSync(grid, "limitLowBars = 12..36 step 12\nrsi0Threshold = 25, 30\n" + settings.join("\n"));
const csvPath = path.join(work, "sweep.csv");
const reportPath = path.join(args.out, "sweep_report.html");
execFileSync(args.python, ["-m", "valdrem.sweep", "--history", "EURUSD=" + args.history,
  "--grid", grid, "--split", "2022-09-01", "--csv", csvPath, "--report", reportPath, "--quiet"],
  { env: { ...process.env, PYTHONPATH: args.package }, stdio: ["ignore", "ignore", "inherit"] });
const lines = fs.readFileSync(csvPath, "utf8").trim().split("\n");
const names = lines[0].split(",");
const rows = lines.slice(1).map((line) => {
  const cells = line.split(",");
  return Object.fromEntries(names.map((n, i) => [n, cells[i]]));
});

// ---- the browser
const browser = await startBrowser(args.modules, { width: 1280, height: 1000 });
const { context } = browser;
const { check, counts } = checks();

const page = await context.newPage();
const problems = [];
const own = pathToFileURL(reportPath).href;
page.on("console", (m) => { if (m.type() === "error") problems.push("console: " + m.text()); });
page.on("pageerror", (e) => problems.push("page error: " + e.message));
page.on("request", (r) => { if (r.url() !== own) problems.push("request: " + r.url()); });
await page.goto(own);
await page.waitForFunction(() => window.valdremSweep !== undefined);

// A number of the page and of the table: the same double ("inf" and "nan" as the table writes them).
const asNumber = (text) => (text === "inf" ? Infinity : text === "nan" ? NaN : Number(text));

await check("the top row of the best settings is the table's first row", async () => {
  const top = await page.evaluate(() => Object.fromEntries(Array.from(
    document.querySelectorAll("#best tbody tr:first-child [data-field]"),
    (td) => [td.dataset.field, td.dataset.value])));
  const first = rows[0];
  const fields = Object.keys(top);
  for (const name of ["rank", "run", "limitLowBars", "rsi0Threshold", "objective", "outObjective",
                      "in_net", "in_profitFactor", "in_largestDrawdown", "in_closed", "in_winRate",
                      "out_net", "out_profitFactor", "out_largestDrawdown", "out_closed",
                      "out_winRate"]) {
    assert.ok(fields.includes(name), "the top row has no " + name);
    assert.ok(first[name] !== undefined && first[name] !== "", "the table has no " + name);
    assert.ok(Object.is(asNumber(top[name]), asNumber(first[name])),
              name + ": page " + top[name] + ", table " + first[name]);
  }
  assert.equal(await page.locator("#best tbody tr").count(), rows.length);
});

await check("the heat map has a cell for each pair of values, the best of them marked", async () => {
  const cells = await page.locator("#heat td").count();
  assert.equal(cells, 3 * 2);
  const best = await page.locator('#heat td[data-run="' + rows[0].run + '"]').count();
  assert.equal(best, 1);
});

await check("a row's click draws its run's equity curve", async () => {
  const second = rows.find((r) => r.run !== rows[0].run);
  await page.locator('#best tbody tr[data-run="' + second.run + '"]').click();
  assert.match(await page.locator("#curveName").textContent(), new RegExp("of run " + second.run + " "));
  const points = await page.locator("#curve polyline").evaluateAll((ps) => ps.map(
    (p) => p.getAttribute("points").trim().split(" ").length));
  // One point per closed order, in sample and out of sample.
  assert.deepEqual(points, [Number(second.in_closed), Number(second.out_closed)]);
  await page.locator('#best tbody tr[data-run="' + rows[0].run + '"]').click();
});

await check("the warning about the in-sample best is there when it loses out of sample", async () => {
  const shown = await page.locator("#warning").isVisible();
  const loses = asNumber(rows[0].out_net) < 0;
  assert.ok(loses, "the fixture's in-sample best loses out of sample");
  assert.equal(shown, loses);
  assert.match(await page.locator("#warning").textContent(), new RegExp("run " + rows[0].run + " "));
});

await check("the page loads with no console error and no request", async () => {
  assert.deepEqual(problems, []);
});

await page.screenshot({ path: path.join(args.out, "sweep_report.png"), fullPage: true });
console.log("screenshot: " + path.join(args.out, "sweep_report.png"));
fs.rmSync(work, { recursive: true, force: true });
await finish(browser, counts);
