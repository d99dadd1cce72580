#!/usr/bin/python3
"""Start-up and idle figures of Tovik against a minimal Qt window.

Start-up: each program is started as a fresh process, runs to its window's first paint and
quits; the wall time from start to exit, the CPU time (user + system, which other work on
the machine disturbs far less) and the peak RSS (wait4's ru_maxrss) are taken per run, runs
of the two programs interleaved so that load on the machine hits both alike. The shared
libraries that Tovik maps and the minimal window does not are listed from one run of each.
Idle: Tovik runs with a 100-entry schedule that is never due; its utime + stime is read
from /proc over the measuring window.
Hand-over: with that copy running, the wall time of `tovik --list` (a request that changes
nothing) from start to exit, interleaved with plain starts to first paint and with
`tovik --version` (a start with arguments that reaches no channel).
Watches: bench_watch's own CPU over its idle loop while it waits for ten sleeping processes,
beside the same loop waiting for none, both at once.
Idle readings: bench_idle's own CPU over its idle loop while it reads the idle time from a
private Xvfb every 0.5 s, beside the same loop reading nothing, both at once; the cost is
scaled to the running copy's 5-s tick.

Writes a JSON summary to --out and prints the figures.
"""
import argparse
import hashlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SCHEDULE_LIMIT = 32767


def schedule_bytes(n, year=2001):
    actions = ["シャットダウン", "再起動", "ログオフ"]
    options = ["", "+SENDMAIL", "+SAVELOG", "+SENDMAIL+SAVELOG"]
    lines = []
    for i in range(n):
        date = "%04d/%02d/%02d" % (year, 1 + i % 12, 1 + i % 28)
        clock = "%02d:%02d:00" % (i % 24, i % 60)
        when = ("毎週：%d(曜日) %s %s" % (1 + i % 7, date, clock)) if i % 5 == 4 else "%s %s" % (date, clock)
        lines.append("%s,%s,%s\r\n" % (when, actions[i % 3], options[i % 4]))
    return "".join(lines).encode("cp932")


def run_once(argv, env):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s exited with %d" % (argv[0], proc.returncode))
    return wall, usage.ru_maxrss, usage.ru_utime + usage.ru_stime  # RSS in KiB on Linux


def paint_once(argv, env):
    """Seconds from the start to the window's first paint, and the CPU seconds used by then,
    which the program prints."""
    start = time.monotonic_ns()
    proc = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True, text=True)
    painted, cpu = proc.stdout.split()[:2]
    return (int(painted) - start) / 1e9, int(cpu) / 1e9


def libraries(argv, env):
    """The shared objects the dynamic loader maps during one run."""
    proc = subprocess.run(argv, env=dict(env, LD_DEBUG="files"), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, errors="replace", check=True)
    return {line.split("file=", 1)[1].split()[0] for line in proc.stderr.splitlines()
            if "file=" in line and "generating link map" in line}


def fresh_folder(root, schedule=None):
    folder = tempfile.mkdtemp(dir=root)
    if schedule is not None:
        with open(os.path.join(folder, "schedule.ini"), "wb") as f:
            f.write(schedule)
    return folder


def startup(build, env, runs, root, schedule=None, with_minimal=True):
    tovik = os.path.join(build, "bench_startup_tovik")
    minimal = os.path.join(build, "bench_startup_minimal")
    t_times, t_rss, t_cpu, m_times, m_rss, m_cpu = [], [], [], [], [], []
    # One warm-up run each: the first start reads the libraries from disk.
    run_once([tovik, fresh_folder(root, schedule)], env)
    if with_minimal:
        run_once([minimal], env)
    for _ in range(runs):
        w, r, c = run_once([tovik, fresh_folder(root, schedule)], env)
        t_times.append(w)
        t_rss.append(r)
        t_cpu.append(c)
        if with_minimal:
            w, r, c = run_once([minimal], env)
            m_times.append(w)
            m_rss.append(r)
            m_cpu.append(c)
    out = {"tovik_ms": statistics.median(t_times) * 1000, "tovik_rss_kib": statistics.median(t_rss),
           "tovik_cpu_ms": statistics.median(t_cpu) * 1000,
           "tovik_ms_all": [round(t * 1000, 1) for t in t_times]}
    if with_minimal:
        out.update({"minimal_ms": statistics.median(m_times) * 1000,
                    "minimal_rss_kib": statistics.median(m_rss),
                    "minimal_cpu_ms": statistics.median(m_cpu) * 1000,
                    "minimal_ms_all": [round(t * 1000, 1) for t in m_times]})
        out["time_ratio"] = out["tovik_ms"] / out["minimal_ms"]
        out["rss_ratio"] = out["tovik_rss_kib"] / out["minimal_rss_kib"]
        out["cpu_ratio"] = out["tovik_cpu_ms"] / out["minimal_cpu_ms"]
        out["extra_libraries"] = sorted(
            os.path.basename(p) for p in libraries([tovik, fresh_folder(root, schedule)], env)
            - libraries([minimal], env))
    return out


def policy_folder(root, entries):
    """An XDG_CONFIG_DIRS folder: tovik/policy.ini with this many managed entries, or none."""
    folder = tempfile.mkdtemp(dir=root)
    if entries:
        os.mkdir(os.path.join(folder, "tovik"))
        lines = schedule_bytes(entries).decode("cp932").split("\r\n")[:-1]
        with open(os.path.join(folder, "tovik", "policy.ini"), "w", encoding="utf-8") as f:
            f.write("[Schedule]\n")
            f.writelines('Entry%d="%s"\n' % (i + 1, line) for i, line in enumerate(lines))
    return folder


def idle_cpu(procs, seconds):
    """The share of a core each running process used over the same seconds."""
    time.sleep(3)  # past start-up and the first paint
    if any(p.poll() is not None for p in procs):
        sys.exit("idle run ended early")
    t0, c0 = time.monotonic(), [cpu_ticks(p.pid) for p in procs]
    time.sleep(seconds)
    t1, c1 = time.monotonic(), [cpu_ticks(p.pid) for p in procs]
    return [100.0 * (b - a) / os.sysconf("SC_CLK_TCK") / (t1 - t0) for a, b in zip(c0, c1)]


def policy(build, base_build, env, root, runs, seconds, entries=1000):
    """Start-up and idle CPU without a policy, against the build from before policies, and the
    start with a policy of many managed entries; taken in turns so that load skews all alike.
    Each start is timed to its first paint and, apart, until the work queued at that paint
    (the policy, the tray) is done."""
    exes = {"base": os.path.join(base_build, "bench_startup_tovik"),
            "none": os.path.join(build, "bench_startup_tovik")}
    envs = {"base": dict(env, XDG_CONFIG_DIRS=policy_folder(root, 0)),
            "none": dict(env, XDG_CONFIG_DIRS=policy_folder(root, 0)),
            "managed": dict(env, XDG_CONFIG_DIRS=policy_folder(root, entries))}
    exes["managed"] = exes["none"]
    walls = {(kind, mode): [] for kind in envs for mode in ("paint", "ready")}
    cpus = {key: [] for key in walls}
    for kind, mode in walls:  # warm-up
        paint_once([exes[kind], fresh_folder(root), "--" + mode], envs[kind])
    # Up to the first paint, not the exit: the teardown (the file watch, a thousand rows) comes
    # after the window is up, and the user does not wait for it. Three dozen turns at least:
    # the figures are a few percent apart.
    for _ in range(max(runs, 36)):
        for kind, mode in walls:
            wall, cpu = paint_once([exes[kind], fresh_folder(root), "--" + mode], envs[kind])
            walls[(kind, mode)].append(wall)
            cpus[(kind, mode)].append(cpu)
    out = {"entries": entries}
    for (kind, mode), times in walls.items():
        suffix = "" if mode == "paint" else "_ready"
        out[kind + suffix + "_ms"] = statistics.median(times) * 1000
        out[kind + suffix + "_cpu_ms"] = statistics.median(cpus[(kind, mode)]) * 1000
    out["none_ratio"] = out["none_ms"] / out["base_ms"]
    out["managed_ratio"] = out["managed_ms"] / out["base_ms"]
    out["managed_ready_ratio"] = out["managed_ready_ms"] / out["base_ready_ms"]
    # Both copies idle side by side, each over a 100-entry schedule.
    procs = [subprocess.Popen([exes[kind], fresh_folder(root, schedule_bytes(100)), "--idle"],
                              env=envs[kind], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) for kind in ("base", "none")]
    try:
        out["base_idle_percent"], out["none_idle_percent"] = idle_cpu(procs, seconds)
    finally:
        for p in procs:
            stop(p)
    out["idle_seconds"] = seconds
    return out


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def idle(build, env, root, seconds):
    folder = fresh_folder(root, schedule_bytes(100))
    proc = subprocess.Popen([os.path.join(build, "bench_startup_tovik"), folder, "--idle"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        percent = idle_cpu([proc], seconds)[0]
    finally:
        stop(proc)
    return {"seconds": seconds, "percent_of_core": percent}


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def channel_path(root, folder):
    """The socket the running copy listens on (XDG_RUNTIME_DIR is root): singleinstance.cpp's
    name, the SHA-256 of the canonical folder."""
    key = hashlib.sha256(os.path.realpath(folder).encode()).hexdigest()[:24]
    return os.path.join(root, "tovik-" + key)


def stray_copies(exe):
    """Processes running the copied tovik: a --list that found no copy would have started one."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) == exe:
                found.append(int(pid))
        except OSError:
            pass
    return found


def handover(build, env, root, runs):
    folder = fresh_folder(root, schedule_bytes(100))
    # A copy of the program, not a link: it finds the running copy by its own folder.
    exe = os.path.join(folder, "tovik")
    shutil.copy2(os.path.join(build, "tovik"), exe)
    socket = channel_path(root, folder)
    running = subprocess.Popen([os.path.join(build, "bench_startup_tovik"), folder, "--idle"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    plain = os.path.join(build, "bench_startup_tovik")
    h_times, h_cpu, v_times, p_times = [], [], [], []
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if running.poll() is not None or time.monotonic() > deadline:
                sys.exit("the running copy does not listen at " + socket)
            time.sleep(0.05)

        def ask():
            # Without a listening copy `tovik --list` starts one: never let it.
            if running.poll() is not None or not os.path.exists(socket):
                sys.exit("the running copy has gone")
            return run_once([exe, "--list"], env)

        ask()  # warm-up; it also waits for the copy's first paint, after which it answers
        run_once([exe, "--version"], env)
        run_once([plain, fresh_folder(root)], env)
        for _ in range(runs):
            w, _, c = ask()
            h_times.append(w)
            h_cpu.append(c)
            v_times.append(run_once([exe, "--version"], env)[0])
            p_times.append(run_once([plain, fresh_folder(root)], env)[0])
    finally:
        stop(running)
        for pid in stray_copies(exe):
            os.kill(pid, signal.SIGKILL)
    out = {"list_ms": statistics.median(h_times) * 1000,
           "list_cpu_ms": statistics.median(h_cpu) * 1000,
           "version_ms": statistics.median(v_times) * 1000,
           "plain_ms": statistics.median(p_times) * 1000,
           "list_ms_all": [round(t * 1000, 1) for t in h_times]}
    out["ratio_to_plain"] = out["list_ms"] / out["plain_ms"]
    out["ratio_to_version"] = out["list_ms"] / out["version_ms"]
    return out


def side_by_side(argvs, env, seconds):
    """Runs the measuring programs at once, so that whatever else runs on the machine meets
    them alike; each prints one JSON line."""
    runs = [subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, text=True) for argv in argvs]
    out = []
    for argv, proc in zip(argvs, runs):
        text, _ = proc.communicate(timeout=seconds + 60)
        if proc.returncode != 0:
            sys.exit("%s exited with %d" % (os.path.basename(argv[0]), proc.returncode))
        out.append(json.loads(text))
    return out


def watches(build, env, root, seconds, count=10):
    # A name of our own, so that the sleeps are plainly this run's.
    sleep = os.path.join(root, "tovikbench-sleep-%d" % os.getpid())
    os.symlink("/bin/sleep", sleep)
    sleepers = []
    try:
        for _ in range(count):
            sleepers.append(subprocess.Popen([sleep, "600"], stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL))
        watch = os.path.join(build, "bench_watch")
        out = side_by_side([[watch, str(seconds)] + pids
                            for pids in ([str(p.pid) for p in sleepers], [])], env, seconds)
    finally:
        for p in sleepers:
            p.kill()
            p.wait()
    watched, baseline = out
    if watched["remaining"] != count:
        sys.exit("a watched process ended during the measurement")
    result = {"watched": watched, "baseline": baseline}
    result["ratio"] = (watched["percent_of_core"] / baseline["percent_of_core"]
                       if baseline["percent_of_core"] > 0 else None)
    return result


# The running copy reads once per 5-s tick; reading ten times as often measures ten readings
# per tick, and the extra CPU is divided by ten.
IDLE_TICK_MS = 5000
IDLE_READ_MS = 500


def idle_reads(build, env, root, seconds):
    if not shutil.which("Xvfb"):
        sys.exit("Xvfb is missing (install-deps.sh installs xvfb)")
    program = os.path.join(build, "bench_idle")
    # -noreset: otherwise each reading's own connection, the server's only client, resets the
    # server and its idle time when it closes, which no desktop does.
    with Xvfb(["-noreset"]) as x:
        # Only the X source answers: the inhibitor and bus sources meet env's missing sockets.
        xenv = dict(env, DISPLAY=x.display, XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="i3")
        xenv.pop("WAYLAND_DISPLAY", None)
        out = side_by_side([[program, str(seconds), str(IDLE_READ_MS)] + extra
                            for extra in ([], ["--no-read"])], xenv, seconds)
    reading, baseline = out
    # Nobody touches this server: its idle time has grown through the whole measurement.
    if reading["last_idle_seconds"] < seconds - 1:
        sys.exit("the X server's idle time did not grow: %d s" % reading["last_idle_seconds"])
    extra = reading["percent_of_core"] - baseline["percent_of_core"]
    scale = IDLE_READ_MS / IDLE_TICK_MS
    return {"reading": reading, "baseline": baseline, "read_every_ms": IDLE_READ_MS,
            "tick_ms": IDLE_TICK_MS, "extra_percent_at_read_rate": extra,
            # The baseline's loop plus one reading per 5-s tick.
            "percent_at_tick": baseline["percent_of_core"] + max(extra, 0.0) * scale,
            "extra_percent_at_tick": extra * scale}


class Xvfb:
    def __init__(self, extra=()):
        self.extra = list(extra)

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"] + self.extra,
                                     pass_fds=[write_fd], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--idle-seconds", type=float, default=60)
    ap.add_argument("--no-xvfb", action="store_true")
    ap.add_argument("--base-build", help="a build from before policies, for the policy figures")
    ap.add_argument("--only", choices=["handover", "watches", "idle", "policy"], action="append",
                    help="run just these measurements")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    if args.runs < 10:
        sys.exit("at least 10 runs each")

    root = tempfile.mkdtemp(prefix="tovik-startup-")
    env = dict(os.environ)
    # No session bus: Qt must not start dbus-launch, which would outlive the run.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(root, "no-bus")
    # Nor the system bus: no start may reach the real power requests.
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(root, "no-system-bus")
    env["XDG_RUNTIME_DIR"] = root
    os.chmod(root, 0o700)
    results = {}
    try:
        off = dict(env, QT_QPA_PLATFORM="offscreen")
        if not args.only:
            results["offscreen_fresh"] = startup(args.build, off, args.runs, root)
            results["offscreen_full_schedule"] = startup(
                args.build, off, args.runs, root, schedule_bytes(SCHEDULE_LIMIT),
                with_minimal=False)
            if not args.no_xvfb and shutil.which("Xvfb"):
                with Xvfb() as x:
                    xenv = dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=x.display)
                    results["xvfb_fresh"] = startup(args.build, xenv, args.runs, root)
            results["idle"] = idle(args.build, off, root, args.idle_seconds)
        if not args.only or "handover" in args.only:
            results["handover"] = handover(args.build, off, root, args.runs)
        if not args.only or "watches" in args.only:
            results["watches"] = watches(args.build, off, root, args.idle_seconds)
        if args.base_build and (not args.only or "policy" in args.only):
            results["policy"] = policy(args.build, args.base_build, off, root, args.runs,
                                       args.idle_seconds)
        if not args.only or "idle" in args.only:
            results["idle_reads"] = idle_reads(args.build, env, root, args.idle_seconds)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)
    print(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
