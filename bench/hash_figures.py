"""The photos' hashes' half of bench/figures.py: the table of the hash section, the same
copies with every photo hashed as it is written and without."""

SMALL_PHOTOS = 5000


def tables(figures, goals, seconds, ratio, verdict):
    """The hash table; its goals are appended to `goals`."""
    if not figures.count("hash.small.hashed") and not figures.count("hash.gb.hashed"):
        return []
    share = lambda a, b: None if a is None or not b else a / b  # noqa: E731
    cpu = {kind: figures.value(f"hash.small.{kind}", "cpu", pick="median")
           for kind in ("plain", "hashed")}
    per_photo = {kind: None if value is None else value * 1000 / SMALL_PHOTOS
                 for kind, value in cpu.items()}
    elapsed = {kind: figures.value(f"hash.gb.{kind}", "elapsed") for kind in ("plain", "hashed")}
    saved = {kind: figures.value(f"hash.gb.{kind}", "bytes") for kind in ("plain", "hashed")}
    rate = {kind: share(None if saved[kind] is None else saved[kind] / 1e6, elapsed[kind])
            for kind in ("plain", "hashed")}
    lines = ["## The photos' hashes: each photo hashed as it is written", "",
             "pixhaven-cli's whole run without a history, every photo hashed (BLAKE2b-256, "
             "`--link-duplicates`; nothing is linked, as no picture comes twice) and not hashed, "
             "in turn. CPU is user + sys, the median of the runs; the 1 GB photo's rate is the "
             "bytes saved over the whole run of the median run.", "",
             "| Copy | Runs (each) | Not hashed | Hashed | Hashed ÷ not |",
             "| --- | --- | --- | --- | --- |",
             f"| 5,000 small photos, CPU per photo (ms) | {figures.count('hash.small.hashed')} | "
             f"{fixed(per_photo['plain'])} | {fixed(per_photo['hashed'])} | "
             f"{ratio(per_photo['hashed'], per_photo['plain'])} |",
             f"| one 1 GB photo, MB/s | {figures.count('hash.gb.hashed')} | "
             f"{seconds(rate['plain'])} | {seconds(rate['hashed'])} | "
             f"{ratio(rate['hashed'], rate['plain'])} |", ""]
    goals.append(("Hashed ÷ not hashed, CPU per small photo",
                  ratio(per_photo["hashed"], per_photo["plain"]), "≤ 1.05",
                  verdict(share(per_photo["hashed"], per_photo["plain"]), 1.05)))
    goals.append(("Not hashed ÷ hashed, 1 GB photo's rate", ratio(rate["plain"], rate["hashed"]),
                  "≤ 1.05", verdict(share(rate["plain"], rate["hashed"]), 1.05)))
    return lines


def fixed(value):
    return "—" if value is None else f"{value:.3f}"
