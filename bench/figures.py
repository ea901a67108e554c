#!/usr/bin/env python3
"""The measuring and reporting half of bench/run.

  figures.py time -- COMMAND...      runs the command; prints elapsed=<s> cpu=<s> (user + sys)
                                     maxrss_kb=<kB>
  figures.py busy PROXY              prints requests=<photo GETs> distinct=<photos> of the
                                     site's log
  figures.py addresses PROXY         prints the photo addresses the demo site was asked
                                     for since its log was last cleared, in order, once each
  figures.py report RESULTS OUT.md   prints the table of the figures in RESULTS (lines of
                                     "<name> key=value ...") and writes it, with the machine
                                     it was measured on, to OUT.md
"""

import datetime
import json
import os
import platform
import re
import resource
import subprocess
import sys
import time
import urllib.request

import hash_figures
import pace_figures

GOALS_NOTE = "## Notes"


def run_timed(command):
    started = time.perf_counter()
    status = subprocess.call(command, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - started
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = usage.ru_utime + usage.ru_stime
    print(f"elapsed={elapsed:.3f} cpu={cpu:.3f} maxrss_kb={usage.ru_maxrss} status={status}")
    return 0


def photo_addresses(proxy):
    """The GETs of photos (not thumbnails, covers or icons) in the site's request log."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": proxy}))
    with opener.open("http://control.demo.test/requests", timeout=60) as reply:
        requests = json.load(reply)
    picture = re.compile(r"^http://s\d+\.pic\.photoalbum\.test/(photos|media)/")
    seen = set()
    for request in requests:
        address = request["address"]
        if request["method"] != "GET" or not picture.match(address):
            continue
        if "/thumbs/" in address or "/cover/" in address or address in seen:
            continue
        seen.add(address)
        print(address)
    return 0


def read_results(path):
    """{name: [{key: value}, ...]} in the order the runs were made."""
    runs = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            parts = line.split()
            if not parts:
                continue
            fields = dict(part.split("=", 1) for part in parts[1:] if "=" in part)
            runs.setdefault(parts[0], []).append(fields)
    return runs


class Figures:
    def __init__(self, runs):
        self.runs = runs

    def median_run(self, name):
        """The run with the median elapsed time (the lower middle of an even count)."""
        found = [run for run in self.runs.get(name, []) if "elapsed" in run]
        if not found:
            return None
        found.sort(key=lambda run: float(run["elapsed"]))
        return found[(len(found) - 1) // 2]

    def value(self, name, key, pick=None):
        """The key's value in the median run by elapsed time; pick "max" or "median" takes
        the highest or the median (lower middle) of the key's own values instead."""
        if pick in ("max", "median"):
            values = sorted(float(run[key]) for run in self.runs.get(name, []) if key in run)
            if not values:
                return None
            return values[-1] if pick == "max" else values[(len(values) - 1) // 2]
        run = self.median_run(name)
        return float(run[key]) if run and key in run else None

    def count(self, name):
        return len(self.runs.get(name, []))


def seconds(value):
    return "—" if value is None else f"{value:.2f}"


def ratio(numerator, denominator):
    if numerator is None or denominator in (None, 0):
        return "—"
    return f"{numerator / denominator:.2f}"


def verdict(value, limit, bar=None):
    if value is None:
        return "not measured"
    if value <= limit:
        return "met"
    if bar is not None and value <= bar:
        return "within the bar"
    return "short"


def machine():
    def first(path, key):
        try:
            with open(path, encoding="utf-8") as text:
                for line in text:
                    if line.startswith(key):
                        return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return "unknown"

    def version(command):
        try:
            return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0]
        except (OSError, IndexError):
            return "not installed"

    memory_kb = first("/proc/meminfo", "MemTotal").split()[0]
    return [
        f"- Date: {datetime.datetime.now().astimezone().strftime('%Y-%m-%d %H:%M %Z')}",
        f"- CPU: {first('/proc/cpuinfo', 'model name')}, {os.cpu_count()} cores",
        f"- Memory: {int(memory_kb) / 1024 / 1024:.1f} GB" if memory_kb.isdigit() else "- Memory: unknown",
        f"- System: {platform.system()} {platform.release()}; load average at the end "
        f"{os.getloadavg()[0]:.1f} (other work on the machine slows every copier alike)",
        f"- Peers: {version(['wget', '--version'])}; {version(['curl', '--version'])}; "
        f"{version(['aria2c', '--version'])}",
    ]


def copy_table(figures, latency):
    prefix = f"copy{latency}"
    wget = figures.value(f"{prefix}.wget", "elapsed")
    aria = figures.value(f"{prefix}.aria2c", "elapsed")
    rows = [
        "| Copier | Runs | Whole run (s) | Download phase (s) | ÷ wget | ÷ aria2c -j4 |",
        "| --- | --- | --- | --- | --- | --- |",
    ]
    for label, name in [("wget -i", "wget"), ("aria2c -j4 -i", "aria2c"),
                        ("engine (no window)", "engine"), ("window (offscreen)", "window")]:
        full = f"{prefix}.{name}"
        elapsed = figures.value(full, "elapsed")
        download = figures.value(full, "download") if name in ("engine", "window") else None
        rows.append(f"| {label} | {figures.count(full)} | {seconds(elapsed)} | "
                    f"{seconds(download)} | {ratio(elapsed, wget)} | {ratio(elapsed, aria)} |")
    return rows


def growth_table(figures):
    rows = [
        "| Photos | Engine (ms/photo) | wget (ms/photo) | Engine ÷ wget |",
        "| --- | --- | --- | --- |",
    ]
    per_photo = {}
    for photos, engine, wget in [(100, "growth100.engine", "growth100.wget"),
                                 (1000, "copy0.engine", "copy0.wget"),
                                 (5000, "growth5000.engine", "growth5000.wget")]:
        engine_ms = figures.value(engine, "elapsed")
        wget_ms = figures.value(wget, "elapsed")
        engine_ms = None if engine_ms is None else engine_ms * 1000 / photos
        wget_ms = None if wget_ms is None else wget_ms * 1000 / photos
        per_photo[photos] = engine_ms
        rows.append(f"| {photos:,} | {seconds(engine_ms)} | {seconds(wget_ms)} | "
                    f"{ratio(engine_ms, wget_ms)} |")
    return rows, per_photo


def albums_table(figures):
    """The 40-album account: pixhaven-cli's whole run against curl over its photos."""
    rows = ["| Latency | Runs | pixhaven-cli whole run (s) | curl --parallel-max 4 (s) | ÷ curl |",
            "| --- | --- | --- | --- | --- |"]
    shares = {}
    for latency in (0, 50):
        cli = figures.value(f"albums{latency}.cli", "elapsed")
        curl = figures.value(f"albums{latency}.curl", "elapsed")
        shares[latency] = None if cli is None or not curl else cli / curl
        rows.append(f"| {latency} ms | {figures.count(f'albums{latency}.cli')} | {seconds(cli)} | "
                    f"{seconds(curl)} | {ratio(cli, curl)} |")
    return rows, shares


def small_table(figures, photos):
    """5,000 small photos at latency 0: whole run and CPU time of each copier."""
    rows = ["| Copier | Runs | Whole run (s) | CPU user + sys (s) | CPU per photo (ms) | "
            "Whole run ÷ curl | CPU ÷ curl | CPU ÷ wget |",
            "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    elapsed = {name: figures.value(f"small.{name}", "elapsed") for name in ("cli", "curl", "wget")}
    cpu = {name: figures.value(f"small.{name}", "cpu", pick="median")
           for name in ("cli", "curl", "wget")}
    for label, name in [("pixhaven-cli", "cli"), ("curl --parallel-max 4", "curl"),
                        ("wget -i", "wget")]:
        per_photo = None if cpu[name] is None else cpu[name] * 1000 / photos
        rows.append(f"| {label} | {figures.count(f'small.{name}')} | {seconds(elapsed[name])} | "
                    f"{seconds(cpu[name])} | {per_photo if per_photo is None else f'{per_photo:.3f}'} | "
                    f"{ratio(elapsed[name], elapsed['curl'])} | {ratio(cpu[name], cpu['curl'])} | "
                    f"{ratio(cpu[name], cpu['wget'])} |")
    return rows, elapsed, cpu


def report(results_path, out_path):
    figures = Figures(read_results(results_path))
    lines = ["# Benchmark results", "",
             "Written by `bench/run` (Release build, demo site on loopback, figures are medians "
             "of the runs counted). Ratios below 1 favour the program.", ""]
    lines += machine() + [""]

    goals = []
    for latency in (0, 50):
        lines += [f"## Copy of the 1,000-photo album, latency {latency} ms", ""]
        lines += copy_table(figures, latency) + [""]
    wget0 = figures.value("copy0.wget", "elapsed")
    wget50 = figures.value("copy50.wget", "elapsed")
    aria50 = figures.value("copy50.aria2c", "elapsed")
    engine0 = figures.value("copy0.engine", "elapsed")
    engine50 = figures.value("copy50.engine", "elapsed")
    window0 = figures.value("copy0.window", "elapsed")

    def share(a, b):
        return None if a is None or not b else a / b

    goals.append(("Engine at 0 ms ÷ wget", ratio(engine0, wget0), "≤ 1.2 (bar 1.5)",
                  verdict(share(engine0, wget0), 1.2, 1.5)))
    goals.append(("Window at 0 ms ÷ wget", ratio(window0, wget0), "≤ 1.2 (bar 1.5)",
                  verdict(share(window0, wget0), 1.2, 1.5)))
    goals.append(("Engine at 50 ms ÷ wget", ratio(engine50, wget50), "≤ 0.3",
                  verdict(share(engine50, wget50), 0.3)))
    goals.append(("Engine at 50 ms ÷ aria2c -j4", ratio(engine50, aria50), "≤ 1.0",
                  verdict(share(engine50, aria50), 1.0)))

    lines += ["## Growth: time per photo (latency 0)", ""]
    rows, per_photo = growth_table(figures)
    lines += rows + [""]
    goals.append(("Engine: 5,000 ÷ 100 photos, per photo", ratio(per_photo[5000], per_photo[100]),
                  "≤ 1.2", verdict(share(per_photo[5000], per_photo[100]), 1.2)))

    lines += ["## 5,000 small photos (2–6 KB), latency 0: whole run and CPU time", "",
              "pixhaven-cli's whole run (album list, 84 pages, photos) against curl and wget over "
              "the photo addresses alone; CPU time is user + sys, the median of the runs.", ""]
    rows, small_elapsed, small_cpu = small_table(figures, 5000)
    lines += rows + [""]
    goals.append(("pixhaven-cli, 5,000 small photos ÷ curl (whole run)",
                  ratio(small_elapsed["cli"], small_elapsed["curl"]), "≤ 1.5",
                  verdict(share(small_elapsed["cli"], small_elapsed["curl"]), 1.5)))
    goals.append(("pixhaven-cli CPU per photo ÷ curl", ratio(small_cpu["cli"], small_cpu["curl"]),
                  "≤ 2", verdict(share(small_cpu["cli"], small_cpu["curl"]), 2)))

    lines += ["## 40 albums of 25 small photos (BenchmarkAlbums): whole run", "",
              "pixhaven-cli's whole run (album list, 120 album pages, 1,000 photos) against curl "
              "with 4 in flight over the same photo addresses alone.", ""]
    rows, album_shares = albums_table(figures)
    lines += rows + [""]
    goals.append(("pixhaven-cli, 40 albums at 50 ms ÷ curl's photos", seconds(album_shares[50]),
                  "≤ 1.05", verdict(album_shares[50], 1.05)))

    lines += ["## The rate limit: 100-photo album, 1 MiB/s asked", "",
              "Bytes saved ÷ whole run, the median of two runs each; 1.00 is the rate asked.", "",
              "| Copier | Runs | Whole run (s) | MB saved | Rate ÷ 1 MiB/s |", "| --- | --- | --- | --- | --- |"]
    rates = {}
    for label, name in [("pixhaven-cli --limit-rate 1M", "rate.cli"),
                        ("wget --limit-rate=1m (peer)", "rate.wget")]:
        elapsed = figures.value(name, "elapsed")
        saved = figures.value(name, "bytes")
        rates[name] = share(None if saved is None else saved / 1048576, elapsed)
        lines.append(f"| {label} | {figures.count(name)} | {seconds(elapsed)} | "
                     f"{seconds(None if saved is None else saved / 1048576)} | "
                     f"{seconds(rates[name])} |")
    lines += [""]
    off = None if rates["rate.cli"] is None else abs(rates["rate.cli"] - 1)
    goals.append(("pixhaven-cli --limit-rate 1M ÷ 1 MiB/s", seconds(rates["rate.cli"]),
                  "within 10 % (wget: " + seconds(rates["rate.wget"]) + ")", verdict(off, 0.1)))

    big = figures.value("copy0.window", "vmhwm_kb")
    small = figures.value("memory100.window", "vmhwm_kb")
    wget_rss = figures.value("copy0.wget", "maxrss_kb")
    lines += ["## Peak memory of the window's run (VmHWM)", "",
              "| Run | Peak (MB) |", "| --- | --- |",
              f"| window, 100 photos | {seconds(None if small is None else small / 1024)} |",
              f"| window, 1,000 photos | {seconds(None if big is None else big / 1024)} |",
              f"| wget, 1,000 photos (peer) | {seconds(None if wget_rss is None else wget_rss / 1024)} |",
              ""]
    goals.append(("Window peak memory, 1,000 photos (MB)",
                  seconds(None if big is None else big / 1024), "< 100",
                  verdict(None if big is None else big / 1024, 100)))
    goals.append(("Window peak memory, 1,000 ÷ 100 photos", ratio(big, small), "≤ 1.1",
                  verdict(share(big, small), 1.1)))

    huge = figures.value("memory1gb.cli", "maxrss_kb", pick="max")
    tiny = figures.value("memory1mb.cli", "maxrss_kb", pick="max")
    lines += ["## Peak memory by the size of the photo (pixhaven-cli, maxrss)", "",
              "The highest of the runs.", "",
              "| Copy | Runs | Peak (MB) |", "| --- | --- | --- |",
              f"| one 1 MB photo | {figures.count('memory1mb.cli')} | "
              f"{seconds(None if tiny is None else tiny / 1024)} |",
              f"| one 1 GB photo | {figures.count('memory1gb.cli')} | "
              f"{seconds(None if huge is None else huge / 1024)} |", ""]
    goals.append(("pixhaven-cli peak memory, 1 GB ÷ 1 MB photo", ratio(huge, tiny), "≤ 1.2",
                  verdict(share(huge, tiny), 1.2)))

    late0 = figures.value("copy0.window", "max_lateness_ms", pick="max")
    late50 = figures.value("copy50.window", "max_lateness_ms", pick="max")
    lines += ["## The window's event loop during the run", "",
              "Method: a probe timer due every 5 ms runs during the run; its lateness (time since "
              "its last firing, less 5 ms) is the longest the event loop was kept from running. "
              "The worst of every run.", "",
              "| Run | Longest wait (ms) |", "| --- | --- |",
              f"| 1,000 photos, latency 0 | {seconds(late0)} |",
              f"| 1,000 photos, latency 50 ms | {seconds(late50)} |", ""]
    goals.append(("Window's event loop kept waiting (ms)", seconds(late0), "< 16 (bar 50)",
                  verdict(late0, 16, 50)))

    lines += pace_figures.tables(figures, goals, seconds, ratio, verdict)
    lines += hash_figures.tables(figures, goals, seconds, ratio, verdict)

    for title, name in [("History lookups (bench_runhistory)", "runhistory"),
                        ("Page readers (bench/readers.sh)", "readers")]:
        lines += [f"## {title}", ""]
        text = read_text(os.path.join(os.path.dirname(results_path), name + ".txt"))
        lines += ["```", text.rstrip() or "not built", "```", ""]

    lines += ["## Goals", "", "| Figure | Measured | Goal | |", "| --- | --- | --- | --- |"]
    lines += [f"| {figure} | {measured} | {goal} | {state} |"
              for figure, measured, goal, state in goals]
    lines += [""]

    table = "\n".join(lines)
    print(table)
    notes = kept_notes(out_path)
    with open(out_path, "w", encoding="utf-8") as out:
        out.write(table + "\n" + notes)
    return 0


def read_text(path):
    try:
        with open(path, encoding="utf-8") as text:
            return text.read()
    except OSError:
        return ""


def kept_notes(path):
    """The hand-written notes section of the last results, kept across runs."""
    text = read_text(path)
    at = text.find("\n" + GOALS_NOTE + "\n")
    if at < 0:
        return (GOALS_NOTE + "\n\nWhat falls short and why (written by hand; kept when "
                "bench/run writes this file again).\n")
    return text[at + 1:]


def main(arguments):
    if len(arguments) >= 2 and arguments[0] == "time" and arguments[1] == "--":
        return run_timed(arguments[2:])
    if len(arguments) == 2 and arguments[0] == "addresses":
        return photo_addresses(arguments[1])
    if len(arguments) == 2 and arguments[0] == "busy":
        return pace_figures.busy_count(arguments[1])
    if len(arguments) == 3 and arguments[0] == "report":
        return report(arguments[1], arguments[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
