#!/usr/bin/env python3
"""The named peer of bench_readers: Python's `re` with the readers' own patterns.

    readers_re.py INPUTS [PIXHAVEN_TSV] [--timeout SECONDS]

INPUTS is the folder that `bench_readers --inputs` filled. Each reader's steps are done
here with `re` (multi-line, case-sensitive, all matches left to right) on the same
texts. Without PIXHAVEN_TSV the timings are printed as bench_readers prints its own;
with it, a table sets the two side by side as the ratio re / Pixhaven (above 1: the
program is faster).
"""

import multiprocessing
import os
import re
import sys
import time

PICTURE_HOST = "pic.photoalbum.test"
DOMAIN = "photoalbum.test"
ALBUM_DIRECTORY = "http://www.photoalbum.test/album/"
KEY_ICON = "<img border='0' src='http://" + PICTURE_HOST + "/photos/icon/album/key.gif'>"

LINK = re.compile(r'<a\s+href\s*=\s*"?([^" >]+)"?\s*>(.+)</a>', re.M)
COVER = re.compile(r'<img\s+src\s*=\s*"?([^" >]+)"?\sborder=', re.M)
CAPTION = re.compile(r"([mv])?(-1.gif'></a></span>)?\s+<b>\s+<font class=\"small-e\">(.+)</font>", re.M)
OPTION = re.compile(r'<option\svalue=([^" >]+)>([^" >]+)</option>', re.M)
FILE = re.compile(r'file=(http://[^"]+)" />', re.M)


def parse_album_list(text):
    albums = []
    for match in LINK.finditer(text):
        target = match.group(1)
        if "./album.php?id=" in target:
            albums.append(match.group(2)[:-1].replace(KEY_ICON, "(需密碼)"))
            albums.append(target.replace("./album.php?id=", ALBUM_DIRECTORY + "album.php?id=")
                          .replace("amp;", ""))
    covers = []
    for match in COVER.finditer(text):
        source = match.group(1)
        if "." + PICTURE_HOST in source or DOMAIN + "/photos/icon/cover.gif" in source:
            covers.append(source.replace("amp;", ""))
    return len(albums) + len(covers)


def text_between(text, start, end):
    upper = text.upper()
    at = upper.find(start.upper())
    if at < 0:
        return ""
    at += len(start)
    stop = upper.find(end.upper(), at)
    return "" if stop < 0 else text[at:stop]


def parse_photo_links(text):
    photos = []
    for match in LINK.finditer(text.replace(' id="FirstPic"', "")):
        target = match.group(1)
        if "./show.php?i=" in target:
            photos.append(text_between(match.group(2), '<img src="', '"').replace("thumbs/t", ""))
            photos.append(ALBUM_DIRECTORY + target[2:])
    return len(photos)


def parse_photo_captions(text):
    captions = []
    for match in CAPTION.finditer(text):
        kind = (match.group(1) or "").strip(" ") or " "
        captions.append("@" + kind + "@" + match.group(3).strip(" "))
    return len(captions)


def parse_friend_list(text):
    friends = []
    for match in OPTION.finditer(text):
        friends += [match.group(2), match.group(1)]
    return len(friends)


def find_file_address(text):
    found = "http://x/"
    for match in FILE.finditer(text):
        found = match.group(1)
    return len(found)


def last_linked_page(text):
    last = 1
    for page in range(2, 101):
        if "&page=%d" % page not in text:
            break
        last = page
    return last


READERS = {
    "ParseAlbumList": parse_album_list,
    "ParsePhotoLinks": parse_photo_links,
    "ParsePhotoCaptions": parse_photo_captions,
    "ParseFriendList": parse_friend_list,
    "FindFileAddress": find_file_address,
    "LastLinkedPage": last_linked_page,
}


def best_seconds(reader, text, first):
    """The best time of one reading, over at least three readings and half a second;
    `first` is given the time of the first reading as soon as it is known."""
    best = float("inf")
    began = time.perf_counter()
    runs = 0
    while runs < 3 or time.perf_counter() - began < 0.5:
        start = time.perf_counter()
        reader(text)
        seconds = time.perf_counter() - start
        if runs == 0:
            first(seconds)
        best = min(best, seconds)
        runs += 1
    return best


def child(reader, path, pipe):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    pipe.send(best_seconds(READERS[reader], text, pipe.send))


def measure(reader, path, timeout):
    """Seconds per reading, or None when the first reading takes longer than `timeout`."""
    receiver, sender = multiprocessing.Pipe(duplex=False)
    process = multiprocessing.Process(target=child, args=(reader, path, sender))
    process.start()
    # Reading the input file is not timed but counts against the wait.
    first = receiver.recv() if receiver.poll(timeout + 5.0) else None
    seconds = receiver.recv() if first is not None and first <= timeout else None
    process.kill()
    process.join()
    return seconds


def read_tsv(path):
    rows = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            reader, name, megabytes, seconds = line.rstrip("\n").split("\t")
            rows.append((reader, name, float(megabytes), None if seconds == "timeout" else float(seconds)))
    return rows


def kind_of(name):
    return name.rsplit("-", 1)[0] if name.endswith("MB") else name


def main():
    arguments = sys.argv[1:]
    timeout = 10.0
    if "--timeout" in arguments:
        at = arguments.index("--timeout")
        timeout = float(arguments[at + 1])
        del arguments[at:at + 2]
    if not 1 <= len(arguments) <= 2:
        sys.exit(__doc__)
    folder = arguments[0]
    ours = read_tsv(arguments[1]) if len(arguments) == 2 else None
    if ours is None:
        names = sorted(os.path.splitext(f)[0] for f in os.listdir(folder) if f.endswith(".txt"))
        ours = [(reader, name, os.path.getsize(os.path.join(folder, name + ".txt")) / 1048576.0, None)
                for name in names for reader in READERS]

    multiprocessing.set_start_method("fork")
    timed_out = set()
    rows = []
    for reader, name, megabytes, seconds in ours:
        key = (reader, kind_of(name))
        peer = None
        if key not in timed_out:
            peer = measure(reader, os.path.join(folder, name + ".txt"), timeout)
        if peer is None:
            timed_out.add(key)
        rows.append((reader, name, megabytes, seconds, peer))
        if len(arguments) == 1:
            print("%s\t%s\t%.3f\t%s" % (reader, name, megabytes, "timeout" if peer is None else "%.4g" % peer),
                  flush=True)
    if len(arguments) == 2:
        print_table(rows, timeout)


def milliseconds(seconds, timeout):
    return "> %.0f" % (timeout * 1000) if seconds is None else "%.2f" % (seconds * 1000)


def print_table(rows, timeout):
    print("Page readers: Pixhaven against Python's re (%s), best of several readings" %
          sys.version.split()[0])
    print("%-19s %-26s %7s %12s %12s %10s %10s" %
          ("reader", "input", "MB", "Pixhaven ms", "re ms", "re/ours", "ours ms/MB"))
    for reader, name, megabytes, ours, peer in rows:
        if ours is None:
            ratio = "-"
        elif peer is None:
            ratio = "> %.0f" % (timeout / ours)
        else:
            ratio = "%.1f" % (peer / ours)
        per_mb = "-" if ours is None else "%.2f" % (ours * 1000 / megabytes)
        print("%-19s %-26s %7.2f %12s %12s %10s %10s" %
              (reader, name, megabytes, milliseconds(ours, timeout), milliseconds(peer, timeout), ratio, per_mb))


if __name__ == "__main__":
    main()
