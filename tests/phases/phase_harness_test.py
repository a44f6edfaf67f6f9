#!/usr/bin/env python3
"""The phase harness's figures and verdict rules over made-up arrivals and measurements,
and one measurement end to end over a control file that a stand-in for the hosts answers."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phase_harness as h  # noqa: E402


def arrivals(seconds=4.5, tick=20.0, late=(), missing=0, hosts="ABCD"):
    """An arrivals file: a frame every tick at every host, host A's frames at the indexes in
    `late` 30 ms late, its last `missing` frames never sent."""
    count = int(seconds * 1000 / tick)
    lines = ["seconds %.3f" % seconds, "tick_ms %.3f" % tick]
    for host in hosts:
        times = [i * tick + 0.5 + (30 if host == "A" and i in late else 0) for i in range(count)]
        if host == "A" and missing:
            times = times[:-missing]
        lines.append(host + " " + " ".join("%.3f" % t for t in times))
    return "\n".join(lines) + "\n"


def record(phase, held=True, steal=0.0, log=False, run="r", setup_ok=True, late_3ms=None, taken=0.0,
           realtime=True):
    """One measurement; late_3ms: the noise probe's wake-ups 3 ms late (None: no probe), taken:
    the share of the processors' time it found taken."""
    share, p99 = (1.0, 20.5) if held else (0.95, 31.0)
    out = {"run": run, "phase": phase, "mark": phase, "log": log, "steal": steal, "setup_ok": setup_ok,
           "hosts": {x: {"share": share, "p99": p99, "max": p99, "frames": 225} for x in "ABCD"}}
    if late_3ms is not None:
        out["machine"] = {"realtime": realtime, "late_3ms": late_3ms, "late_5ms": 0, "worst_ms": 3.0,
                          "taken_percent": taken}
    return out


class Figures(unittest.TestCase):
    def test_every_tick_on_time_holds(self):
        f = h.figures(arrivals())
        self.assertEqual(f["ticks"], 225)
        self.assertEqual(f["hosts"]["A"]["frames"], 225)
        self.assertAlmostEqual(f["hosts"]["A"]["p99"], 20.0, places=3)
        self.assertTrue(h.holds(f))

    def test_cases_against_the_bound(self):
        # (what, arrivals, holds): the bound is 99 % of the ticks and a p99 gap of 25 ms.
        cases = [
            ("two frames missing of 225 (99.1 %)", arrivals(missing=2), True),
            ("three frames missing (98.7 %)", arrivals(missing=3), False),
            ("one late frame: p99 stays", arrivals(late=(100,)), True),
            ("one in thirty late: p99 over 25 ms", arrivals(late=range(0, 225, 30)), False),
            ("a 2 s stall at one host", arrivals(missing=100), False),
            ("no frames at all", arrivals(hosts=""), False),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                self.assertEqual(h.holds(h.figures(text)), expected)

    def test_the_largest_gap_is_kept(self):
        f = h.figures(arrivals(late=(50,)))
        self.assertAlmostEqual(f["hosts"]["A"]["max"], 50.0, places=3)
        self.assertAlmostEqual(f["hosts"]["B"]["max"], 20.0, places=3)


class Verdicts(unittest.TestCase):
    def test_a_phase_holds_when_one_of_its_measurements_does(self):
        n = h.MEASUREMENTS

        def all_but_one(first, last):
            return [first] * (n - 1) + [last]

        cases = [
            ("first holds", [record("p")], "held"),
            ("the last holds", all_but_one(record("p", False), record("p")), "held"),
            ("every one missed, little steal", [record("p", False, 1.9)] * n, "missed"),
            ("every one missed, 2 % steal each", [record("p", False, 2.0)] * n, "excused"),
            ("one under 2 % steal", all_but_one(record("p", False, 5), record("p", False, 1)), "missed"),
            ("one measurement short, much steal", [record("p", False, 9)] * (n - 1), "missed"),
            ("every one missed, the probe late 5 times each", [record("p", False, late_3ms=5)] * n, "excused"),
            ("every one missed, the probe late 4 times in one",
             all_but_one(record("p", False, late_3ms=9), record("p", False, late_3ms=4)), "missed"),
            ("every one missed, the probe found 0.5 % taken each",
             [record("p", False, late_3ms=0, taken=0.5)] * n, "excused"),
            ("every one missed, the probe found 0.4 % taken in one",
             all_but_one(record("p", False, late_3ms=0, taken=0.9), record("p", False, late_3ms=0, taken=0.4)),
             "missed"),
            ("steal in one, the probe late in the others",
             all_but_one(record("p", False, late_3ms=6), record("p", False, 3.0, late_3ms=0)), "excused"),
            ("the probe without real-time priority proves nothing",
             [record("p", False, late_3ms=50, taken=5.0, realtime=False)] * n, "missed"),
            ("not set up, much steal", [record("p", False, 9, setup_ok=False)] * n, "missed"),
            ("log on, missed", [record("p", False, 0, log=True)] * n, "missed"),
            ("missed, every phase report only", [record("p", False, 0)] * n, "reported", True),
            ("not set up, every phase report only", [record("p", False, 0, setup_ok=False)] * n, "missed", True),
        ]
        for what, measurements, expected, *only in cases:
            with self.subTest(what):
                self.assertEqual(h.verdict_of(measurements, *only), expected)

    def test_a_missed_phase_fails_the_run_and_is_counted(self):
        records = [record("a"), record("b")] + [record("c", False)] * h.MEASUREMENTS
        passed, lines = h.judge(records)
        self.assertFalse(passed)
        self.assertIn("phases: 3 in all, 3 judged (2 held, 1 missed), 0 excused", lines[-1])
        self.assertTrue(any(l.startswith("MISSED: r phase c") for l in lines))

    def test_at_most_a_quarter_of_the_phases_may_be_excused(self):
        busy = [record("x", False, 3)] * h.MEASUREMENTS
        # Eight phases: two may be excused, three may not.
        two = [record("p%d" % i) for i in range(6)] + busy + [dict(r, phase="y") for r in busy]
        passed, lines = h.judge(two)
        self.assertTrue(passed, lines)
        self.assertIn("6 judged (6 held, 0 missed), 2 excused, the machine busy (at most 2)", lines[-1])
        three = [record("p%d" % i) for i in range(5)] + busy + [dict(r, phase=p) for p in "yz" for r in busy]
        passed, lines = h.judge(three)
        self.assertFalse(passed)
        self.assertTrue(any("too busy to judge: 3 of 8 phases excused" in l for l in lines), lines)

    def test_a_miss_only_reported_passes_and_is_counted(self):
        records = [record("idle")] + [record("log", False, log=True)] * h.MEASUREMENTS
        self.assertFalse(h.judge(records)[0])
        passed, lines = h.judge(records, report_only=True)
        self.assertTrue(passed)
        self.assertIn("1 missed and only reported", lines[-1])

    def test_no_phases_is_no_pass(self):
        self.assertFalse(h.judge([])[0])


class Measure(unittest.TestCase):
    """One phase measured over a control file, a thread standing in for the hosts."""

    def run_phase(self, text_of, extra=()):
        with tempfile.TemporaryDirectory() as folder:
            control = os.path.join(folder, "phases.ctl")
            results = os.path.join(folder, "results.jsonl")
            open(control, "w").close()
            stop = threading.Event()

            def hosts():
                seen = 0
                while not stop.is_set():
                    with open(control) as f:
                        lines = f.read().splitlines()
                    for line in lines[seen:]:
                        if line.startswith("end "):
                            with open(control + "." + line[4:] + ".arrivals", "w") as out:
                                out.write(text_of(line[4:]))
                    seen = len(lines)
                    time.sleep(0.02)

            thread = threading.Thread(target=hosts)
            thread.start()
            statuses = []
            try:
                for _ in range(h.MEASUREMENTS):
                    status = subprocess.run(
                        [sys.executable, h.__file__, "measure", "--results", results, "--control", control,
                         "--run", "t", "--phase", "idle", "--seconds", "0.3", *extra],
                        stdout=subprocess.DEVNULL).returncode
                    statuses.append(status)
                    if status != h.AGAIN:
                        break
            finally:
                stop.set()
                thread.join()
            verdict = subprocess.run([sys.executable, h.__file__, "summary", "--results", results],
                                     capture_output=True, text=True)
            with open(results) as f:
                marks = [json.loads(l)["mark"] for l in f]
            return statuses, verdict, marks

    def test_a_phase_on_time_passes_at_once(self):
        statuses, verdict, marks = self.run_phase(lambda mark: arrivals(seconds=0.3))
        self.assertEqual(statuses, [0])
        self.assertEqual(marks, ["idle"])
        self.assertEqual(verdict.returncode, 0, verdict.stdout)

    def test_a_broken_phase_is_measured_every_time_and_fails_the_run(self):
        statuses, verdict, marks = self.run_phase(lambda mark: arrivals(seconds=0.3, missing=3))
        self.assertEqual(statuses, [h.AGAIN] * (h.MEASUREMENTS - 1) + [0])
        self.assertEqual(marks, ["idle"] + ["idle-%d" % i for i in range(2, h.MEASUREMENTS + 1)])
        self.assertEqual(verdict.returncode, 1)
        self.assertIn("MISSED: t phase idle", verdict.stdout)

    def test_the_probe_s_figures_go_with_each_measurement(self):
        # A stand-in for tess-noise-probe that saw the machine busy: the broken phase is
        # excused, and one phase of one excused is a machine too busy to judge.
        with tempfile.TemporaryDirectory() as folder:
            probe = os.path.join(folder, "probe")
            with open(probe, "w") as f:
                f.write("#!%s\nimport sys\nassert sys.argv[1] == '--seconds'\n"
                        "print('{\"realtime\": true, \"late_3ms\": 7, \"late_5ms\": 2, \"worst_ms\": 6.5}')\n"
                        % sys.executable)
            os.chmod(probe, 0o755)
            # Busy all along: each wait for quiet gives up after its limit.
            with mock.patch.dict(os.environ, {"PHASE_QUIET_WAIT": "0.2"}):
                statuses, verdict, _ = self.run_phase(lambda mark: arrivals(seconds=0.3, missing=3),
                                                      ["--probe", probe])
        self.assertEqual(statuses, [h.AGAIN] * (h.MEASUREMENTS - 1) + [0])
        self.assertIn("EXCUSED (the machine took the processors): t phase idle", verdict.stdout)
        self.assertIn("probe: 0.00 % taken, late 3 ms 7 times", verdict.stdout)
        self.assertIn("too busy to judge: 1 of 1 phases excused", verdict.stdout)
        self.assertEqual(verdict.returncode, 1)

    def test_after_a_measurement_the_machine_spoiled_the_next_waits_for_quiet(self):
        # A stand-in probe busy for its first three runs, then quiet: the first measurement
        # is the machine's and waits through two busy seconds of the probe to a quiet one;
        # the next, quiet, is the program's miss and waits for nothing.
        with tempfile.TemporaryDirectory() as folder:
            probe, count = os.path.join(folder, "probe"), os.path.join(folder, "count")
            with open(probe, "w") as f:
                f.write("#!%s\nimport os\nn = os.path.getsize(%r) if os.path.exists(%r) else 0\n"
                        "open(%r, 'a').write('x')\n"
                        "print('{\"realtime\": true, \"late_3ms\": %%d, \"late_5ms\": 0, \"worst_ms\": 6.5}'"
                        " %% (9 if n < 3 else 0))\n" % (sys.executable, count, count, count))
            os.chmod(probe, 0o755)
            with mock.patch.dict(os.environ, {"PHASE_QUIET_WAIT": "20"}):
                statuses, verdict, _ = self.run_phase(lambda mark: arrivals(seconds=0.3, missing=3),
                                                      ["--probe", probe])
            runs = os.path.getsize(count)
        self.assertEqual(statuses, [h.AGAIN] * (h.MEASUREMENTS - 1) + [0])
        self.assertEqual(runs, 3 + h.MEASUREMENTS, "three in the first wait, one per measurement")
        self.assertIn("MISSED: t phase idle", verdict.stdout)

    def test_a_phase_the_holder_cannot_set_up_fails_at_once(self):
        statuses, verdict, _ = self.run_phase(lambda mark: arrivals(seconds=0.3), ["--hold", "--", "false"])
        self.assertEqual(statuses, [0])
        self.assertEqual(verdict.returncode, 1)
        self.assertIn("MISSED: t phase idle", verdict.stdout)


if __name__ == "__main__":
    unittest.main()
