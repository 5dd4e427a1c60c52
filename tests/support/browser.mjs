// What the headless-browser tests share: their command line, Chromium through playwright-core
// (installed by tools/setup.sh), the browser's start, named checks and the end of a run.
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// ctest's code for a test that cannot run here.
export const SKIP = 77;

// The `--name value` pairs of the command line; every name of `required` must be there.
export function readArgs(program, required) {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) {
    args[process.argv[i].slice(2)] = process.argv[i + 1];
  }
  for (const name of required) {
    if (!args[name]) {
      console.error(program + ": --" + name + " is missing");
      process.exit(2);
    }
  }
  return args;
}

// Chromium with a fresh profile and the given viewport; a machine where it cannot start skips the
// test. `modules` is the folder whose node_modules hold playwright-core.
export async function startBrowser(modules, viewport) {
  let chromium;
  try {
    chromium = createRequire(path.resolve(modules, "package.json"))("playwright-core").chromium;
  } catch (e) {
    console.error("FAILED: playwright-core is not in " + modules + ": run bash tools/setup.sh");
    process.exit(1);
  }
  const browserArgs = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
    "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--font-render-hinting=none", "--force-color-profile=srgb"];
  const executable = process.env.VALDREM_CHROMIUM || "/usr/bin/chromium";  // another one to try
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "valdrem-chromium-"));
  try {
    if (!fs.existsSync(executable)) throw new Error(executable + " is not installed");
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: executable, args: browserArgs, headless: true,
      viewport, deviceScaleFactor: 1, reducedMotion: "reduce",
    });
    return { context, profile };
  } catch (e) {
    console.log("SKIPPED: Chromium cannot start here: " + String(e.message).split("\n")[0]);
    fs.rmSync(profile, { recursive: true, force: true });
    process.exit(SKIP);
  }
}

// Named checks: each one that throws is reported and counted, and the run goes on.
export function checks() {
  const counts = { passed: 0, failed: 0 };
  async function check(name, body) {
    try {
      await body();
      counts.passed += 1;
      console.log("ok: " + name);
    } catch (e) {
      counts.failed += 1;
      console.log("FAILED: " + name + "\n" + (e.stack || e));
    }
  }
  return { check, counts };
}

// Closes the browser, removes its profile and ends the run with the checks' result.
export async function finish(browser, counts) {
  await browser.context.close();
  fs.rmSync(browser.profile, { recursive: true, force: true });
  console.log(counts.passed + " passed, " + counts.failed + " failed");
  process.exit(counts.failed ? 1 : 0);
}
