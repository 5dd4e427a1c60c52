"""A sweep's report: one self-contained HTML page (no request leaves it) with a heat map of any
two parameters, the best settings with their in-sample and out-of-sample figures side by side,
the equity curve of a chosen run, and a plain warning where the in-sample best does poorly out of
sample."""

import html
import json
import math
import time

BEST_ROWS = 20


def format_time(unix_seconds):
    return time.strftime("%Y.%m.%d %H:%M", time.gmtime(unix_seconds))


def format_figure(value, decimals=1):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "none"
    if isinstance(value, float) and math.isinf(value):
        return "no loss" if value > 0 else "-inf"
    return "%.*f" % (decimals, value)


def _json_number(value):
    """A figure for the page's data: a number, or the text of a value JSON has no number for."""
    if isinstance(value, float) and not math.isfinite(value):
        return repr(value)
    return value


def _figures(figures):
    if figures is None:
        return None
    return {name: _json_number(value) for name, value in figures.items()}


def poor_out_of_sample(best, runs):
    """Why the in-sample best does poorly out of sample, or None: it loses out of sample, or its
    out-of-sample objective ranks in the lower half of the runs'."""
    if best is None or best.get("out") is None:
        return None
    reasons = []
    if best["out"]["net"] < 0:
        reasons.append("it loses %s points out of sample" % format_figure(-best["out"]["net"]))
    rank = best.get("outRank")
    if rank is not None and runs > 1 and rank > (runs + 1) // 2:
        reasons.append("its out-of-sample objective ranks %d of %d" % (rank, runs))
    return " and ".join(reasons) or None


def write(path, result, curves, objective_name, title, symbols):
    """Writes the report of a SweepResult; `curves` {run: {"in": [(t, net)], "out": [...]}} for
    the runs whose equity curve it can show."""
    best = result.best
    why = poor_out_of_sample(best, len(result.ranking))
    warning = None
    if why:
        warning = ("Warning: the in-sample best, run %d (%s), does poorly out of sample: %s "
                   "(net %s points in sample, %s out of sample). Its in-sample result may be "
                   "chance or fitted to that period." % (
                       best["run"],
                       ", ".join("%s = %s" % p for p in best["parameters"].items())
                       or "the grid's settings", why, format_figure(best["in"]["net"]),
                       format_figure(best["out"]["net"])))
    data = {
        "title": title,
        "objective": objective_name,
        "parameters": result.parameters,
        "symbols": symbols,
        "outOfSample": any(r["out"] is not None for r in result.ranking),
        "failures": len(result.failures),
        "warning": warning,
        "runs": [{"rank": r["rank"], "run": r["run"], "parameters": r["parameters"],
                  "objective": _json_number(r["objective"]),
                  "outObjective": _json_number(r["outObjective"]),
                  "in": _figures(r["in"]), "out": _figures(r["out"])} for r in result.ranking],
        "curves": {str(run): c for run, c in curves.items()},
        "bestRows": BEST_ROWS,
    }
    text = json.dumps(data, separators=(",", ":")).replace("</", "<\\/")
    page = _PAGE.replace("@TITLE@", html.escape(title)).replace("@DATA@", text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(page)


_PAGE = r"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
<title>@TITLE@</title>
<style>
body { font: 14px/1.4 "DejaVu Sans", Arial, sans-serif; margin: 16px 24px; color: #222; }
h1 { font-size: 20px; margin: 0 0 6px; } h2 { font-size: 16px; margin: 22px 0 6px; }
.note { color: #555; }
#warning { border: 2px solid #c62828; background: #fdecea; padding: 8px 12px; margin: 12px 0;
           font-weight: bold; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 2px 6px; text-align: right; white-space: nowrap; }
th { background: #f3f3f3; }
#best tbody tr { cursor: pointer; } #best tbody tr:hover { background: #eef4ff; }
#best tbody tr.chosen { background: #dbe7ff; }
.in { background: #f6fbf6; } .out { background: #f6f6fb; }
#heat td { min-width: 44px; cursor: pointer; } #heat td.empty { background: #fafafa; cursor: default; }
label { margin-right: 12px; }
#curve svg { border: 1px solid #ccc; background: #fff; }
</style></head><body>
<h1 id="title"></h1>
<div class="note" id="about"></div>
<div id="warning" hidden></div>
<h2>Heat map</h2>
<div><label>across <select id="heatX"></select></label><label>down <select id="heatY"></select></label>
<label>value <select id="heatValue"></select></label></div>
<div class="note">Each cell holds the best value over the other parameters; click a cell for its
run's equity curve where the report has it.</div>
<div id="heatBox"></div>
<h2>Best settings</h2>
<div class="note">Ranked by the in-sample objective; the figures of the run in sample and out of
sample side by side. Click a row for its equity curve.</div>
<table id="best"><thead></thead><tbody></tbody></table>
<h2>Equity curve <span id="curveName"></span></h2>
<div class="note">The running net of the closed orders in points, in sample (green) and out of
sample (blue), by the time each order closed.</div>
<div id="curve"></div>
<script>
"use strict";
const data = @DATA@;
const num = (v) => (typeof v === "string" ? Number(v.replace("inf", "Infinity")) : v);
function fmt(v, d) {
  v = num(v);
  if (v === null || v === undefined || Number.isNaN(v)) return "none";
  if (v === Infinity) return "no loss";
  if (v === -Infinity) return "-inf";
  return v.toFixed(d === undefined ? 1 : d);
}
const exact = (v) => (v === null || v === undefined ? "" :
  typeof v === "string" ? v : String(v));
function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}
document.getElementById("title").textContent = data.title;
document.getElementById("about").textContent =
  data.runs.length + " runs of " + data.symbols.join(", ") + "; objective " + data.objective +
  (data.outOfSample ? "; in sample and out of sample" : "; no out-of-sample period") +
  (data.failures ? "; " + data.failures + " runs failed (see the table)" : "");
if (data.warning) {
  const w = document.getElementById("warning");
  w.textContent = data.warning;
  w.hidden = false;
}

// ---- best settings
const figureColumns = [["objective", "objective", 2], ["net", "net", 1],
  ["profitFactor", "profit factor", 2], ["largestDrawdown", "drawdown", 1],
  ["closed", "orders", 0], ["winRate", "won %", 1]];
function figureOf(run, part, key) {
  if (key === "objective") return part === "in" ? run.objective : run.outObjective;
  return run[part] ? run[part][key] : null;
}
const head = el("tr");
head.appendChild(el("th", {}, "rank"));
head.appendChild(el("th", {}, "run"));
for (const p of data.parameters) head.appendChild(el("th", {}, p));
for (const part of ["in", "out"]) {
  if (part === "out" && !data.outOfSample) continue;
  for (const [, name] of figureColumns) {
    head.appendChild(el("th", { class: part }, (part === "in" ? "in: " : "out: ") + name));
  }
}
document.querySelector("#best thead").appendChild(head);
const body = document.querySelector("#best tbody");
for (const run of data.runs.slice(0, data.bestRows)) {
  const tr = el("tr", { "data-run": run.run });
  tr.appendChild(el("td", { "data-field": "rank", "data-value": run.rank }, run.rank));
  tr.appendChild(el("td", { "data-field": "run", "data-value": run.run }, run.run));
  for (const p of data.parameters) {
    tr.appendChild(el("td", { "data-field": p, "data-value": run.parameters[p] }, run.parameters[p]));
  }
  for (const part of ["in", "out"]) {
    if (part === "out" && !data.outOfSample) continue;
    for (const [key, , d] of figureColumns) {
      const v = figureOf(run, part, key);
      const field = key === "objective" ? (part === "in" ? "objective" : "outObjective")
                                        : part + "_" + key;
      tr.appendChild(el("td", { class: part, "data-field": field, "data-value": exact(v) },
                        d === 0 ? (v === null ? "none" : String(v)) : fmt(v, d)));
    }
  }
  tr.addEventListener("click", () => choose(run.run));
  body.appendChild(tr);
}

// ---- heat map
const heatValues = [["objective", "in-sample objective"], ["net", "in-sample net"]];
if (data.outOfSample) {
  heatValues.push(["outObjective", "out-of-sample objective"], ["outNet", "out-of-sample net"]);
}
function valueOf(run, key) {
  if (key === "net") return run.in ? num(run.in.net) : NaN;
  if (key === "outNet") return run.out ? num(run.out.net) : NaN;
  return num(run[key]);
}
function fill(select, options, chosen) {
  for (const [value, text] of options) {
    const o = el("option", { value }, text);
    if (value === chosen) o.selected = true;
    select.appendChild(o);
  }
  select.addEventListener("change", drawHeat);
}
const paramOptions = data.parameters.map((p) => [p, p]);
fill(document.getElementById("heatX"), paramOptions, data.parameters[0]);
fill(document.getElementById("heatY"), paramOptions, data.parameters[1] || data.parameters[0]);
fill(document.getElementById("heatValue"), heatValues, "objective");
function colour(v, lo, hi) {
  if (!Number.isFinite(v)) return "#eeeeee";
  const t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
  const r = Math.round(230 - 180 * t), g = Math.round(90 + 130 * t), b = 90;
  return "rgb(" + r + "," + g + "," + b + ")";
}
function drawHeat() {
  const box = document.getElementById("heatBox");
  box.textContent = "";
  if (data.parameters.length === 0) {
    box.appendChild(el("div", { class: "note" }, "The grid has no parameter with more than one value."));
    return;
  }
  const x = document.getElementById("heatX").value;
  const y = document.getElementById("heatY").value;
  const key = document.getElementById("heatValue").value;
  const order = (values) => Array.from(new Set(values)).sort((a, b) => {
    const na = Number(a), nb = Number(b);
    return Number.isNaN(na) || Number.isNaN(nb) ? String(a).localeCompare(String(b)) : na - nb;
  });
  const xs = order(data.runs.map((r) => r.parameters[x]));
  const ys = order(data.runs.map((r) => r.parameters[y]));
  const cells = new Map();
  for (const run of data.runs) {
    const k = run.parameters[x] + "\u0000" + run.parameters[y];
    const v = valueOf(run, key);
    const had = cells.get(k);
    if (!had || (Number.isFinite(v) && !(valueOf(had, key) >= v))) cells.set(k, run);
  }
  const finite = Array.from(cells.values()).map((r) => valueOf(r, key)).filter(Number.isFinite);
  const lo = Math.min(...finite), hi = Math.max(...finite);
  const table = el("table", { id: "heat" });
  const top = el("tr");
  top.appendChild(el("th", {}, y + " \\ " + x));
  for (const xv of xs) top.appendChild(el("th", {}, xv));
  table.appendChild(top);
  for (const yv of ys) {
    const tr = el("tr");
    tr.appendChild(el("th", {}, yv));
    for (const xv of xs) {
      const run = cells.get(xv + "\u0000" + yv);
      if (!run) { tr.appendChild(el("td", { class: "empty" }, "")); continue; }
      const v = valueOf(run, key);
      const td = el("td", { title: "run " + run.run, "data-run": run.run }, fmt(v, 1));
      td.style.background = colour(v, lo, hi);
      td.addEventListener("click", () => choose(run.run));
      tr.appendChild(td);
    }
    table.appendChild(tr);
  }
  box.appendChild(table);
}
drawHeat();

// ---- equity curve
function choose(run) {
  for (const tr of body.querySelectorAll("tr")) tr.classList.toggle("chosen", Number(tr.dataset.run) === run);
  const box = document.getElementById("curve");
  box.textContent = "";
  const r = data.runs.find((x) => x.run === run);
  document.getElementById("curveName").textContent = "of run " + run + " (" +
    (Object.entries(r.parameters).map(([k, v]) => k + " = " + v).join(", ") || "the grid's settings") + ")";
  const c = data.curves[String(run)];
  if (!c) {
    box.appendChild(el("div", { class: "note" }, "The report holds the curves of the best runs only: rerun the sweep with these settings alone for this one."));
    return;
  }
  const all = c.in.concat(c.out || []);
  if (all.length === 0) { box.appendChild(el("div", { class: "note" }, "No order closed.")); return; }
  const W = 900, H = 280, pad = 44;
  const t0 = Math.min(...all.map((p) => p[0])), t1 = Math.max(...all.map((p) => p[0]));
  const v0 = Math.min(0, ...all.map((p) => p[1])), v1 = Math.max(0, ...all.map((p) => p[1]));
  const sx = (t) => pad + (t1 > t0 ? (t - t0) / (t1 - t0) : 0.5) * (W - 2 * pad);
  const sy = (v) => H - pad + (v1 > v0 ? -(v - v0) / (v1 - v0) : -0.5) * (H - 2 * pad);
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", W); svg.setAttribute("height", H);
  const line = (pts, colourName) => {
    if (pts.length === 0) return;
    const p = document.createElementNS(ns, "polyline");
    p.setAttribute("points", pts.map((q) => sx(q[0]).toFixed(1) + "," + sy(q[1]).toFixed(1)).join(" "));
    p.setAttribute("fill", "none"); p.setAttribute("stroke", colourName); p.setAttribute("stroke-width", "2");
    svg.appendChild(p);
  };
  const zero = document.createElementNS(ns, "line");
  zero.setAttribute("x1", pad); zero.setAttribute("x2", W - pad);
  zero.setAttribute("y1", sy(0)); zero.setAttribute("y2", sy(0)); zero.setAttribute("stroke", "#999");
  svg.appendChild(zero);
  const label = (x, y, text, anchor) => {
    const t = document.createElementNS(ns, "text");
    t.setAttribute("x", x); t.setAttribute("y", y); t.setAttribute("font-size", "11");
    t.setAttribute("text-anchor", anchor || "start"); t.textContent = text;
    svg.appendChild(t);
  };
  const day = (t) => new Date(t * 1000).toISOString().slice(0, 10);
  label(pad, H - 20, day(t0)); label(W - pad, H - 20, day(t1), "end");
  label(4, sy(v1) + 4, fmt(v1, 0)); label(4, sy(v0) + 4, fmt(v0, 0));
  line(c.in, "#2e7d32"); line(c.out || [], "#1565c0");
  box.appendChild(svg);
}
if (data.runs.length) choose(data.runs[0].run);
window.valdremSweep = data;
</script></body></html>
"""
