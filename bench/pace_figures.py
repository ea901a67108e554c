"""The measured pace's half of bench/figures.py: the requests a busy site was sent, and
the tables of the pace sections (pace0, pace50, pace200, busy)."""

import json
import re
import urllib.request

PICTURE = re.compile(r"^http://s\d+\.pic\.photoalbum\.test/(photos|media)/")


def busy_count(proxy):
    """The photo GETs in the site's log since it was last cleared: all, and once each. On
    a site that adds no fault of its own, every repeat is a request it answered 429."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": proxy}))
    with opener.open("http://control.demo.test/requests", timeout=60) as reply:
        requests = json.load(reply)
    photos = [r["address"] for r in requests
              if r["method"] == "GET" and PICTURE.match(r["address"])]
    print(f"requests={len(photos)} distinct={len(set(photos))}")
    return 0


def tables(figures, goals, seconds, ratio, verdict):
    """The pace tables; their goals are appended to `goals`."""
    lines = []
    share = lambda a, b: None if a is None or not b else a / b  # noqa: E731
    for latency in (0, 50, 200):
        name = f"pace{latency}"
        if not figures.count(f"{name}.auto"):
            continue
        fixed = {jobs: figures.value(f"{name}.j{jobs}", "elapsed") for jobs in (4, 8, 16)}
        measured = [value for value in fixed.values() if value is not None]
        best = min(measured) if measured else None
        auto = figures.value(f"{name}.auto", "elapsed")
        curl = figures.value(f"{name}.curl16", "elapsed")
        lines += [f"## The measured pace: the 1,000-photo album, latency {latency} ms", "",
                  "pixhaven-cli's whole run (albums read, no history); before this change the "
                  "default was `-j 4`.", "",
                  "| Copier | Runs | Whole run (s) | ÷ best fixed -j | ÷ curl 16 |",
                  "| --- | --- | --- | --- | --- |"]
        rows = [("pixhaven-cli (-j auto, the default)", "auto")]
        rows += [(f"pixhaven-cli -j {jobs}", f"j{jobs}") for jobs in (4, 8, 16)]
        rows += [("curl --parallel-max 16", "curl16"), ("aria2c -j16 -x16", "aria2c16")]
        for label, suffix in rows:
            elapsed = figures.value(f"{name}.{suffix}", "elapsed")
            if elapsed is None:
                continue
            lines.append(f"| {label} | {figures.count(f'{name}.{suffix}')} | {seconds(elapsed)} "
                         f"| {ratio(elapsed, best)} | {ratio(elapsed, curl)} |")
        lines.append("")
        if latency == 0:
            goals.append(("-j auto ÷ -j 4 (the old default) at 0 ms", ratio(auto, fixed[4]),
                          "≤ 1.1 (noise)", verdict(share(auto, fixed[4]), 1.1)))
            small = figures.value("pace0.small.auto", "elapsed")
            small4 = figures.value("pace0.small.j4", "elapsed")
            goals.append(("-j auto ÷ -j 4, 5,000 small photos at 0 ms", ratio(small, small4),
                          "≤ 1.1 (noise)", verdict(share(small, small4), 1.1)))
            continue
        goals.append((f"-j auto ÷ best fixed -j at {latency} ms", ratio(auto, best), "≤ 1.2",
                      verdict(share(auto, best), 1.2)))
        goals.append((f"-j auto ÷ curl 16 at {latency} ms", ratio(auto, curl), "≤ 1.3",
                      verdict(share(auto, curl), 1.3)))
    if figures.count("busy.auto"):
        lines += ["## A site that answers 429 above 6 requests at once (latency 50 ms)", "",
                  "| Run | Whole run (s) | Photo requests | Answered 429 |",
                  "| --- | --- | --- | --- |"]
        busy = {}
        for label, name in [("pixhaven-cli -j auto", "busy.auto"), ("pixhaven-cli -j 6", "busy.j6")]:
            elapsed = figures.value(name, "elapsed")
            asked = figures.value(f"{name}.requests", "requests", pick="max")
            distinct = figures.value(f"{name}.requests", "distinct", pick="max")
            refused = None if asked is None or distinct is None else asked - distinct
            busy[name] = (elapsed, share(refused, asked))
            lines.append(f"| {label} | {seconds(elapsed)} | "
                         f"{'—' if asked is None else int(asked)} | "
                         f"{'—' if refused is None else int(refused)} |")
        lines.append("")
        auto, part = busy["busy.auto"]
        goals.append(("Busy site: share answered 429 (-j auto)",
                      "—" if part is None else f"{part:.3f}", "≤ 0.05", verdict(part, 0.05)))
        goals.append(("Busy site: -j auto ÷ -j 6", ratio(auto, busy["busy.j6"][0]), "≤ 1.0",
                      verdict(share(auto, busy["busy.j6"][0]), 1.0)))
    return lines
