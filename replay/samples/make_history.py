#!/usr/bin/env python3
"""Writes the sample bar history of the replay tool: a year of EURUSD-like H1 bars.

    python3 make_history.py eurusd_h1.csv           writes the history
    python3 make_history.py --check eurusd_h1.csv   exits 1 when the file differs from the output

The series is deterministic (fixed seed): a random walk whose volatility clusters (GARCH(1,1)),
follows the trading sessions (quiet Asian hours, busy London and New York hours) and carries slow
trends that change now and then. Weekends are left out, as in the terminal's history. Each bar is
built from twelve sub-steps, so that its high and low come from a path, not from noise.
"""

import argparse
import datetime
import io
import math
import random
import sys

SEED = 7000
BARS = 6000
START = datetime.datetime(2022, 1, 3, 0, 0)  # a Monday
START_PRICE = 1.13000
STEPS = 12


def session_factor(hour):
    if hour < 7:
        return 0.55  # Asia
    if hour < 12:
        return 1.25  # London
    if hour < 17:
        return 1.6  # London and New York
    if hour < 21:
        return 0.95  # New York
    return 0.6


def generate():
    rng = random.Random(SEED)
    out = io.StringIO()
    price = START_PRICE
    variance = 0.0009 ** 2  # of one hourly return, before the session factor
    base = 0.0009 ** 2
    omega, alpha, beta = base * 0.06, 0.10, 0.84  # long-run variance = base
    trend = 0.0
    time = START
    last_return = 0.0
    count = 0
    while count < BARS:
        if time.weekday() >= 5:  # no bars on Saturdays and Sundays
            time += datetime.timedelta(hours=1)
            continue
        if rng.random() < 1.0 / 120:  # a new trend every five days or so
            trend = rng.gauss(0.0, 0.00012)
        variance = omega + alpha * last_return ** 2 + beta * variance
        sigma = math.sqrt(variance) * session_factor(time.hour)
        open_ = price
        if time.weekday() == 0 and time.hour == 0:
            open_ += rng.gauss(0.0, sigma * 1.5)  # the weekend gap
        p = open_
        high = low = open_
        for _ in range(STEPS):
            p += trend / STEPS + rng.gauss(0.0, sigma / math.sqrt(STEPS))
            high = max(high, p)
            low = min(low, p)
        # Wicks reach a little beyond the sampled path.
        high += abs(rng.gauss(0.0, sigma * 0.15))
        low -= abs(rng.gauss(0.0, sigma * 0.15))
        close = p
        volume = int(400 + 3000 * session_factor(time.hour) * (high - low) / 0.0009
                     + rng.randint(0, 300))
        o, h, l, c = (round(v, 5) for v in (open_, high, low, close))
        h = max(h, o, c)
        l = min(l, o, c)
        out.write("%s,%.5f,%.5f,%.5f,%.5f,%d\n" % (time.strftime("%Y.%m.%d,%H:%M"), o, h, l, c, volume))
        last_return = (close - price) / max(session_factor(time.hour), 1e-9)
        price = c
        time += datetime.timedelta(hours=1)
        count += 1
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    text = generate()
    if args.check:
        with open(args.path, encoding="ascii", newline="") as f:
            if f.read() != text:
                print("%s differs from the output of make_history.py" % args.path)
                return 1
        print("%s is the output of make_history.py" % args.path)
        return 0
    with open(args.path, "w", encoding="ascii", newline="") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
