#!/usr/bin/env python3
"""The phase measurements of the Wine and the Xvfb runs: one harness for both windows.

The checking hosts (tess-wine-hosts --phases CONTROL) time every frame; this harness marks
each phase in CONTROL ("begin MARK", "during MARK", "end MARK"), reads the arrivals the hosts
write for it (CONTROL.MARK.arrivals), makes the figures (the share of the ticks, p99 and the
largest gap per host), decides whether the phase is measured again, and at the end gives the
verdicts and the summary. The scripts keep only how a phase is set up on their window.

  phase_harness.py measure --results FILE --control CTL --run RUN --phase NAME [--log]
                           [--seconds S] [--pid PID] [--during-at S] [--during-cmd CMD]
                           [--report FILE]... [--hold -- COMMAND...]
      One measurement. With --hold, COMMAND ({mark} in it: the measurement's mark, NAME,
      NAME-2 up to NAME-5) sets the phase up and holds it: it appends
      "ready MARK" to CTL once set up, acts on "during MARK" and undoes the phase on
      "end MARK" (tess-window-driver phase); its exit status says whether it held. Exit 0:
      the phase has its verdict; 3: measure it again (set it up anew first); 2: bad use.
  phase_harness.py summary --results FILE [--report-only] [--report FILE]...
      The verdict of every phase and the summary line. Exit 0 passed, 1 failed.
  phase_harness.py value --results FILE --run RUN --phase NAME --key KEY
      A figure of the phase's last measurement (cpu: the server's CPU ms per s).

The rules: a measurement holds when every host got at least 99 % of the ticks with a p99
gap of at most 25 ms. A phase that misses is measured again, up to five times in all, and
holds when one measurement does (the noise of a shared machine comes in bursts, a fault of
the program in every measurement). A phase whose five measurements all missed is excused
when the machine itself took its processors during each of them, else it missed. The
machine took them when the host of this virtual machine took at least 2 % of the processors
(steal time), or when the noise probe (--probe, tess-noise-probe: a thread on each
processor above every measured program) found at least 0.5 % of the processors' time taken
or woke at least 5 times 3 ms or more late: a host that reports no steal time shows only
so. After a measurement the machine took, the next waits (at most PHASE_QUIET_WAIT seconds,
30 by default) until a second of the probe finds the processors free again. At most a quarter of a run's phases may be excused: past that the run fails, the
machine too busy to judge it. A phase that could not be set up missed. With --report-only
(the sanitizer build, several times slower) every phase that missed is only reported; a
phase that could not be set up fails the run even then.

PHASE_STALL="NAME MS" stops process --pid for MS ms in each measurement of phase NAME (a
deliberately broken phase: the run must fail).
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time

MIN_SHARE = 0.99
MAX_P99_MS = 25.0
MEASUREMENTS = 5
STEAL_EXCUSE_PERCENT = 2.0
# What of the noise probe's findings makes a measurement the machine's: the share of the
# processors' time it found taken (its own steal time; the measurements that held on a
# noisy machine here were mostly under it, the misses of an untouched phase above), or its
# wake-ups at least 3 ms late across all processors (about what the late ticks of a missed
# p99 take).
PROBE_EXCUSE_TAKEN_PERCENT = 0.5
PROBE_EXCUSE_LATE_3MS = 5
MAX_EXCUSED_SHARE = 0.25
# After a measurement the machine spoiled, the next one waits until a second of the probe
# finds the processors free (no wake-up 3 ms late, less than this share taken), at most
# PHASE_QUIET_WAIT seconds: a burst of the machine's noise lasts a minute or more, and a
# measurement taken at its tail is neither held nor excused.
QUIET_TAKEN_PERCENT = 0.25
QUIET_SAMPLE_SECONDS = 1.0
QUIET_WAIT_SECONDS = float(os.environ.get("PHASE_QUIET_WAIT", "30"))
SETTLE_SECONDS = 0.5
AGAIN = 3


def percentile(values, q):
    """The q-quantile of values as the nearest rank (0 for none)."""
    if not values:
        return 0.0
    ordered = sorted(values)
    index = int(q * (len(ordered) - 1) + 0.5)
    return ordered[min(index, len(ordered) - 1)]


def figures(arrivals_text):
    """The figures of one measurement from the hosts' arrivals file: seconds, ticks and per
    host frames, share (of the ticks), p50, p99 and max (the largest gap, ms)."""
    seconds, tick_ms, hosts = 0.0, 20.0, {}
    for line in arrivals_text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "seconds":
            seconds = float(words[1])
        elif words[0] == "tick_ms":
            tick_ms = float(words[1])
        else:
            hosts[words[0]] = [float(w) for w in words[1:]]
    ticks = seconds * 1000.0 / tick_ms if tick_ms > 0 else 0.0
    out = {"seconds": seconds, "ticks": ticks, "hosts": {}}
    for host, times in sorted(hosts.items()):
        gaps = [b - a for a, b in zip(times, times[1:])]
        out["hosts"][host] = {
            "frames": len(times),
            "share": len(times) / ticks if ticks > 0 else 0.0,
            "p50": percentile(gaps, 0.5),
            "p99": percentile(gaps, 0.99),
            "max": max(gaps) if gaps else 0.0,
        }
    return out


def holds(record):
    """True when every host kept the bound in this measurement."""
    hosts = record.get("hosts", {})
    return bool(hosts) and record.get("setup_ok", True) and all(
        h["share"] >= MIN_SHARE and h["p99"] <= MAX_P99_MS for h in hosts.values())


def worst(record):
    hosts = record.get("hosts", {}).values()
    if not hosts:
        return "no figures"
    share = min(h["share"] for h in hosts)
    p99 = max(h["p99"] for h in hosts)
    largest = max(h["max"] for h in hosts)
    machine = record.get("machine") or {}
    return "worst host %.1f %% of the ticks, p99 gap %.2f ms, largest gap %.1f ms (steal %.1f %%, %s)" % (
        share * 100, p99, largest, record.get("steal", 0.0),
        "probe: %.2f %% taken, late 3 ms %d times" % (machine.get("taken_percent", 0.0), machine["late_3ms"])
        if "late_3ms" in machine else "no probe")


def line_of(record):
    text = "%s phase %s (%.2f s, %.0f ticks, server CPU %s ms/s, steal %.1f %%):" % (
        record["run"], record["mark"], record.get("seconds", 0.0), record.get("ticks", 0.0),
        "?" if record.get("cpu") is None else "%.1f" % record["cpu"], record.get("steal", 0.0))
    for host, h in sorted(record.get("hosts", {}).items()):
        text += " %s %.1f %% p99 %.2f max %.2f;" % (host, h["share"] * 100, h["p99"], h["max"])
    machine = record.get("machine")
    if machine:
        text += " machine: %.2f %% taken, %d wake-ups 3 ms late, %d 5 ms late, worst %.1f ms%s;" % (
            machine.get("taken_percent", 0.0), machine["late_3ms"], machine["late_5ms"], machine["worst_ms"],
            "" if machine.get("realtime") else " (no real-time priority: not judged by it)")
    if not record.get("setup_ok", True):
        text += " NOT SET UP: " + record.get("note", "")
    if "waited" in record:
        text += " then waited %.1f s for the machine to quiet down%s;" % (
            record["waited"], "" if record.get("quiet") else " (it did not)")
    return text


def phases_of(records):
    """The measurements grouped by (run, phase), in the order the phases came."""
    grouped = {}
    for record in records:
        grouped.setdefault((record["run"], record["phase"]), []).append(record)
    return grouped


def machine_took(record):
    """True when the machine itself took its processors during this measurement: steal time,
    or the noise probe (at a real-time priority) woken late often enough."""
    machine = record.get("machine") or {}
    return record.get("steal", 0.0) >= STEAL_EXCUSE_PERCENT or (
        bool(machine.get("realtime")) and (machine.get("taken_percent", 0.0) >= PROBE_EXCUSE_TAKEN_PERCENT or
                                           machine.get("late_3ms", 0) >= PROBE_EXCUSE_LATE_3MS))


def verdict_of(measurements, report_only=False):
    """held, missed, excused or reported (report_only: a miss is only reported), for one
    phase's measurements."""
    if any(holds(m) for m in measurements):
        return "held"
    if all(m.get("setup_ok", True) for m in measurements) and len(measurements) >= MEASUREMENTS and all(
            machine_took(m) for m in measurements):
        return "excused"
    if report_only and all(m.get("setup_ok", True) for m in measurements):
        return "reported"
    return "missed"


def needs_again(measurements):
    """True when the phase is to be measured once more."""
    last = measurements[-1]
    return not holds(last) and last.get("setup_ok", True) and len(measurements) < MEASUREMENTS


def judge(records, report_only=False):
    """(passed, lines): every phase's verdict and the summary line last."""
    grouped = phases_of(records)
    counts = {"held": 0, "missed": 0, "excused": 0, "reported": 0}
    lines = []
    excused_lines = []
    for (run, phase), measurements in grouped.items():
        verdict = verdict_of(measurements, report_only)
        counts[verdict] += 1
        if verdict == "held":
            continue
        figures_text = "; ".join(worst(m) for m in measurements)
        label = {"missed": "MISSED", "excused": "EXCUSED (the machine took the processors)",
                 "reported": "MISSED (only reported)"}[verdict]
        text = "%s: %s phase %s: %s (wanted >= %.0f %% and <= %.0f ms)" % (
            label, run, phase, figures_text, MIN_SHARE * 100, MAX_P99_MS)
        lines.append(text)
        if verdict == "excused":
            excused_lines.append(text)
    total = len(grouped)
    limit = int(total * MAX_EXCUSED_SHARE)
    judged = counts["held"] + counts["missed"]
    too_busy = counts["excused"] > limit
    if too_busy:
        lines.append("FAILED: the machine was too busy to judge: %d of %d phases excused, "
                     "at most %d may be" % (counts["excused"], total, limit))
    passed = total > 0 and counts["missed"] == 0 and not too_busy
    summary = "phases: %d in all, %d judged (%d held, %d missed), %d excused, the machine busy (at most %d)" % (
        total, judged, counts["held"], counts["missed"], counts["excused"], limit)
    if counts["reported"]:
        summary += ", %d missed and only reported" % counts["reported"]
    summary += ": " + ("passed" if passed else "FAILED")
    lines.append(summary)
    return passed, lines


def read_records(path):
    records = []
    try:
        with open(path) as f:
            for line in f:
                if line.strip():
                    records.append(json.loads(line))
    except FileNotFoundError:
        pass
    return records


def cpu_times():
    with open("/proc/stat") as f:
        return [int(x) for x in f.readline().split()[1:]]


def steal_percent(before, after):
    """The share (%) of the processors' time the host took away between two readings."""
    deltas = [b - a for a, b in zip(before, after)]
    total = sum(deltas)
    return deltas[7] * 100.0 / total if total > 0 and len(deltas) > 7 else 0.0


def process_cpu_ms(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return None


def append(path, text):
    with open(path, "a") as f:
        f.write(text + "\n")


def control_has(control, line):
    try:
        with open(control) as f:
            return any(l.rstrip("\r\n") == line for l in f)
    except FileNotFoundError:
        return False


def stall(pid, ms):
    try:
        os.kill(pid, signal.SIGSTOP)
        time.sleep(ms / 1000.0)
    finally:
        os.kill(pid, signal.SIGCONT)


def start_probe(probe, seconds):
    """The noise probe (tess-noise-probe) over the measurement, or None without one."""
    if not probe:
        return None
    return subprocess.Popen([probe, "--seconds", "%.3f" % seconds], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)


def probe_figures(probe):
    """What the probe saw of the machine, or None when it said nothing usable."""
    try:
        out, _ = probe.communicate(timeout=10)
        return json.loads(out)
    except (subprocess.TimeoutExpired, ValueError):
        probe.kill()
        probe.wait()
        return None


def wait_for_quiet(probe, limit):
    """(seconds waited, quiet): runs the probe a second at a time until it finds the
    processors free, at most `limit` seconds; a probe that cannot tell ends the wait."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        machine = probe_figures(start_probe(probe, QUIET_SAMPLE_SECONDS))
        if not machine or not machine.get("realtime"):
            break
        if machine.get("late_3ms", 0) == 0 and machine.get("taken_percent", 0.0) < QUIET_TAKEN_PERCENT:
            return time.monotonic() - start, True
    return time.monotonic() - start, False


def measure(args):
    records = read_records(args.results)
    earlier = phases_of(records).get((args.run, args.phase), [])
    attempt = len(earlier) + 1
    mark = args.phase if attempt == 1 else "%s-%d" % (args.phase, attempt)
    record = {"run": args.run, "phase": args.phase, "mark": mark, "attempt": attempt,
              "log": args.log, "setup_ok": True, "note": ""}
    holder = None
    if args.hold:
        log = open(args.hold_log or os.devnull, "w")
        command = [word.replace("{mark}", mark) for word in args.hold]
        holder = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not control_has(args.control, "ready " + mark):
            if holder.poll() is not None or time.monotonic() > deadline:
                record.update(setup_ok=False, note="the phase could not be set up (see %s)" % args.hold_log)
                break
            time.sleep(0.02)
    stall_ms = 0
    stall_asked = os.environ.get("PHASE_STALL", "").split()
    if len(stall_asked) == 2 and stall_asked[0] == args.phase and args.pid:
        stall_ms = float(stall_asked[1])
    if record["setup_ok"]:
        time.sleep(SETTLE_SECONDS)
        cpu0, t0, times0 = process_cpu_ms(args.pid) if args.pid else None, time.monotonic(), cpu_times()
        probe = start_probe(args.probe, args.seconds)
        append(args.control, "begin " + mark)
        start = time.monotonic()
        if args.during_at is not None:
            time.sleep(args.during_at)
            append(args.control, "during " + mark)
            if args.during_cmd:
                subprocess.run(args.during_cmd, shell=True, stdin=subprocess.DEVNULL)
        if stall_ms:
            time.sleep(max(0.0, start + 1.0 - time.monotonic()))
            stall(args.pid, stall_ms)
            record["note"] = "stalled %g ms on purpose (PHASE_STALL)" % stall_ms
        time.sleep(max(0.0, start + args.seconds - time.monotonic()))
        append(args.control, "end " + mark)
        record["steal"] = steal_percent(times0, cpu_times())
        if probe is not None:
            record["machine"] = probe_figures(probe)
        cpu1, t1 = process_cpu_ms(args.pid) if args.pid else None, time.monotonic()
        record["cpu"] = (cpu1 - cpu0) * 1000.0 / ((t1 - t0) * 1000.0) if cpu0 is not None and cpu1 is not None else None
        arrivals = "%s.%s.arrivals" % (args.control, mark)
        deadline = time.monotonic() + 10
        while not os.path.exists(arrivals) and time.monotonic() < deadline:
            time.sleep(0.05)
        try:
            with open(arrivals) as f:
                record.update(figures(f.read()))
        except FileNotFoundError:
            record.update(setup_ok=False, note="the hosts wrote no arrivals for it")
    if holder is not None:
        try:
            status = holder.wait(timeout=60)
        except subprocess.TimeoutExpired:
            holder.kill()
            status = -1
        if status != 0 and record["setup_ok"]:
            record.update(setup_ok=False, note="the phase was not held to its end (see %s)" % args.hold_log)
    again = needs_again(earlier + [record])
    if again and args.probe and machine_took(record):
        record["waited"], record["quiet"] = wait_for_quiet(args.probe, QUIET_WAIT_SECONDS)
    append(args.results, json.dumps(record))
    text = line_of(record)
    print(text, flush=True)
    for report in args.report or []:
        append(report, text)
    return AGAIN if again else 0


def summary(args):
    passed, lines = judge(read_records(args.results), args.report_only)
    for text in lines:
        print(text, flush=True)
        for report in args.report or []:
            append(report, text)
    return 0 if passed else 1


def value(args):
    measurements = phases_of(read_records(args.results)).get((args.run, args.phase), [])
    if measurements and measurements[-1].get(args.key) is not None:
        print("%.1f" % measurements[-1][args.key])
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description="The phase measurements of the Wine and Xvfb runs.")
    commands = parser.add_subparsers(dest="command", required=True)
    m = commands.add_parser("measure")
    m.add_argument("--results", required=True)
    m.add_argument("--control", required=True)
    m.add_argument("--run", required=True)
    m.add_argument("--phase", required=True)
    m.add_argument("--log", action="store_true")
    m.add_argument("--seconds", type=float, default=4.5)
    m.add_argument("--pid", type=int, default=0)
    m.add_argument("--during-at", type=float)
    m.add_argument("--during-cmd")
    m.add_argument("--report", action="append")
    m.add_argument("--hold-log")
    m.add_argument("--probe")
    s = commands.add_parser("summary")
    s.add_argument("--results", required=True)
    s.add_argument("--report-only", action="store_true")
    s.add_argument("--report", action="append")
    v = commands.add_parser("value")
    v.add_argument("--results", required=True)
    v.add_argument("--run", required=True)
    v.add_argument("--phase", required=True)
    v.add_argument("--key", required=True)
    # Everything after --hold (and a "--") is the holding command.
    hold = []
    if "--hold" in argv:
        at = argv.index("--hold")
        argv, hold = argv[:at], argv[at + 1:]
        if hold and hold[0] == "--":
            hold = hold[1:]
    args = parser.parse_args(argv)
    args.hold = hold
    return {"measure": measure, "summary": summary, "value": value}[args.command](args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
