#!/usr/bin/python3
"""Prints every benchmark figure with its target and its ratio, from the JSON files that
scripts/bench.sh wrote (Google Benchmark's --benchmark_out files and startup.py's)."""
import json
import os
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
rows = []
misses = []


def load(path):
    with open(path) as f:
        return json.load(f)


def gbench(path):
    out = {}
    for b in load(path)["benchmarks"]:
        b["ms"] = b["real_time"] * UNIT_MS[b["time_unit"]]
        out[b["run_name"] if "run_name" in b else b["name"]] = b
    return out


def find(results, prefix):
    for name, b in results.items():
        if name.startswith(prefix):
            return b
    sys.exit("missing benchmark " + prefix)


def row(what, figure, target, ratio, note=""):
    ok = ratio <= 1.0
    rows.append((what, figure, target, "%.2f" % ratio, "met" if ok else "MISSED", note))
    if not ok:
        misses.append(what)


def programs(d, start):
    sched = gbench(os.path.join(d, "bench_schedule.json"))
    log = gbench(os.path.join(d, "bench_log.json"))
    tick = gbench(os.path.join(d, "bench_tick.json"))

    base = find(sched, "BM_LoadSchedule_NoYield/32767")["ms"]
    places = {0: "window not shown (start-up)", 1: "window shown, other tab"}
    for where, label in places.items():
        ms = find(sched, "BM_LoadSchedule/lines:32767/where:%d/" % where)["ms"]
        row("LoadSchedule 32767 lines, " + label, "%.0f ms" % ms, "<= 1000 ms", ms / 1000,
            "%.1fx the load without yields (%.0f ms)" % (ms / base, base))
    # The list on screen relayouts at every yield: fit a + b n + c n^2 through the two
    # measured sizes (cost per line grows with the list) and extrapolate to a full file.
    small = find(sched, "BM_LoadSchedule/lines:1024/where:2/")["ms"]
    large = find(sched, "BM_LoadSchedule/lines:4096/where:2/")["ms"]
    n1, n2, n = 1024.0, 4096.0, 32767.0
    c = (large / n2 - small / n1) / (n2 - n1)
    b = small / n1 - c * n1
    full = max(b * n + c * n * n, large * n / n2)
    row("LoadSchedule 32767 lines, list tab shown (extrapolated)", "~%.0f s" % (full / 1000),
        "<= 1000 ms", full / 1000,
        "measured %.0f ms at 1024, %.0f ms at 4096 lines" % (small, large))
    ms = find(sched, "BM_SaveSchedule")["ms"]
    row("SaveSchedule 32767 entries", "%.0f ms" % ms, "<= 200 ms", ms / 200)

    labels = {0: "window not shown", 1: "window shown, other tab", 2: "window shown on the log tab"}
    for where, label in labels.items():
        short = find(log, "BM_WriteLog/lines:1000/where:%d/" % where)["ms"] * 1000
        longer = find(log, "BM_WriteLog/lines:100000/where:%d/" % where)["ms"] * 1000
        r = longer / short
        row("WriteLog at 100000 lines / at 1000 lines, " + label,
            "%.0f us / %.0f us = %.2f" % (longer, short, r), "<= 2", r / 2)

    for key, label in (("offscreen_fresh", "offscreen"), ("xvfb_fresh", "Xvfb")):
        if key not in start:
            continue
        s = start[key]
        # The goal is the real window on an X server; offscreen keeps its looser bound.
        limit = 1.05 if key == "xvfb_fresh" else 1.25
        extra = ", ".join(s.get("extra_libraries", [])) or "none"
        row("Start-up to first paint, %s, vs minimal Qt window" % label,
            "%.0f ms / %.0f ms = %.2f" % (s["tovik_ms"], s["minimal_ms"], s["time_ratio"]),
            "<= %.2f" % limit, s["time_ratio"] / limit,
            "CPU %.0f ms / %.0f ms = %.2f" % (s["tovik_cpu_ms"], s["minimal_cpu_ms"],
                                              s["cpu_ratio"]))
        row("Peak RSS, %s, vs minimal Qt window" % label,
            "%.1f MiB / %.1f MiB = %.2f" % (s["tovik_rss_kib"] / 1024, s["minimal_rss_kib"] / 1024,
                                             s["rss_ratio"]), "<= 1.05", s["rss_ratio"] / 1.05,
            "libraries beyond the minimal window's: " + extra)
    s = start["offscreen_full_schedule"]
    row("Start-up to first paint with a 32767-line schedule.ini", "%.0f ms" % s["tovik_ms"],
        "<= 1500 ms", s["tovik_ms"] / 1500, "peak RSS %.1f MiB" % (s["tovik_rss_kib"] / 1024))

    places = {0: "window not shown", 1: "window shown, other tab", 2: "list tab shown"}
    for where, label in places.items():
        t = find(tick, "BM_Tick/entries:32767/where:%d/probe:0/" % where)
        g = find(tick, "BM_Tick/entries:32767/where:%d/probe:1/" % where)
        row("Tick over 32767 entries, none due, " + label, "%.0f ms" % t["ms"], "<= 150 ms",
            t["ms"] / 150, "CPU %.0f ms" % (t["cpu_time"] * UNIT_MS[t["time_unit"]]))
        row("Longest gap between handled events in that tick, " + label,
            "%.1f ms" % g["max_gap_ms"], "<= 20 ms", g["max_gap_ms"] / 20)
    parts = [find(tick, "BM_TickPart/part:%d/" % p)["ms"] for p in range(3)]
    print("tick parts over 32767 entries: processEvents %.0f ms, isDue %.0f ms, list reads %.0f ms"
          % tuple(parts))

    mail_path = os.path.join(d, "bench_mail.json")
    if os.path.exists(mail_path):
        medians = {}
        for b in load(mail_path)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                medians[b["run_name"].split("/")[0]] = b["real_time"] * UNIT_MS[b["time_unit"]]
        tls = medians["BM_SendStartTlsLogin"]
        row("One STARTTLS + AUTH send to loopback, median", "%.1f ms" % tls, "<= 100 ms",
            tls / 100)
        print("plain send to loopback, median: %.1f ms" % medians["BM_SendNotification"])

    report = gbench(os.path.join(d, "bench_report.json"))
    ms = find(report, "BM_ReportOnWindowThread")["ms"]
    row("Report and history over a year of record, on the window's thread", "%.1f ms" % ms,
        "<= 5 ms", ms / 5, "reader thread: the year %.1f ms, a 50 MB wtmp %.0f ms" % (
            find(report, "BM_ReadRecordOnReaderThread")["ms"],
            find(report, "BM_ReadWtmpOnReaderThread")["ms"]))
    written = find(report, "BM_IdleTicksWrite")["bytes_written"]
    row("Bytes the record and session files get from idle ticks", "%.0f" % written, "0",
        written)

    i = start["idle"]
    row("Idle CPU, 100 entries, none due, over %.0f s" % i["seconds"],
        "%.3f %% of a core" % i["percent_of_core"], "<= 0.5 %", i["percent_of_core"] / 0.5)


def main():
    d = sys.argv[1]
    start = load(os.path.join(d, "startup.json"))
    # scripts/bench.sh --only runs just some of startup.py's measurements and no programs.
    if os.path.exists(os.path.join(d, "bench_schedule.json")):
        programs(d, start)

    if "handover" in start:
        h = start["handover"]
        row("`tovik --list` to exit, a copy running (median)", "%.1f ms" % h["list_ms"],
            "<= 200 ms", h["list_ms"] / 200,
            "%.2fx the plain start to first paint (%.0f ms), %.2fx `tovik --version` (%.1f ms); "
            "CPU %.1f ms" % (h["ratio_to_plain"], h["plain_ms"], h["ratio_to_version"],
                             h["version_ms"], h["list_cpu_ms"]))

    if "watches" in start:
        w = start["watches"]
        ratio = "%.2fx" % w["ratio"] if w["ratio"] is not None else "n/a"
        row("Idle CPU, %d watched processes, over %.0f s" % (w["watched"]["watches"],
                                                            w["watched"]["seconds"]),
            "%.4f %% of a core" % w["watched"]["percent_of_core"], "<= 0.5 %",
            w["watched"]["percent_of_core"] / 0.5,
            "%s the same loop with no watches (%.4f %%)" % (ratio,
                                                            w["baseline"]["percent_of_core"]))

    if "idle_reads" in start:
        r = start["idle_reads"]
        reading, baseline = r["reading"], r["baseline"]
        row("CPU while a run waits, one idle reading (XScreenSaver, Xvfb) per %.0f-s tick, over "
            "%.0f s" % (r["tick_ms"] / 1000, reading["seconds"]),
            "%.4f %% of a core" % r["percent_at_tick"], "<= 0.5 %", r["percent_at_tick"] / 0.5,
            "read every %.1f s: %.4f %% vs %.4f %% for the same loop reading nothing, the "
            "difference / %.0f; one read() %.2f ms (median of %d), the first %.1f ms" % (
                r["read_every_ms"] / 1000, reading["percent_of_core"],
                baseline["percent_of_core"], r["tick_ms"] / r["read_every_ms"],
                reading["read_ms_median"], reading["reads"], reading["first_read_ms"]))

    if "policy" in start:
        p = start["policy"]
        row("Start-up to first paint without a policy, vs the build before policies",
            "%.0f ms / %.0f ms = %.2f" % (p["none_ms"], p["base_ms"], p["none_ratio"]), "<= 1.05",
            p["none_ratio"] / 1.05, "CPU by then %.1f ms / %.1f ms" % (p["none_cpu_ms"],
                                                                       p["base_cpu_ms"]))
        row("Start-up to first paint with %d managed entries, vs the build before policies"
            % p["entries"], "%.0f ms / %.0f ms = %.2f" % (p["managed_ms"], p["base_ms"],
                                                          p["managed_ratio"]), "<= 1.1",
            p["managed_ratio"] / 1.1,
            "CPU by then %.1f ms; the policy applied after the paint: ready at %.0f ms vs %.0f ms "
            "= %.2f" % (p["managed_cpu_ms"], p["managed_ready_ms"], p["base_ready_ms"],
                        p["managed_ready_ratio"]))
        row("Idle CPU without a policy, 100 entries, over %.0f s, side by side with the build "
            "before policies" % p["idle_seconds"], "%.3f %% of a core" % p["none_idle_percent"],
            "<= 0.5 %", p["none_idle_percent"] / 0.5,
            "the build before policies: %.3f %%" % p["base_idle_percent"])

    print("| benchmark | figure | target | figure/target | | note |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()
    print("load average at the end: %s" % open("/proc/loadavg").read().split()[:3])
    if misses:
        print("MISSED: " + "; ".join(misses))


if __name__ == "__main__":
    main()
