#!/usr/bin/env python3
"""Start-up of the whole program, headless: from process start to the main menu.

    bench/startup.py [--vellor build/release/vellor] [--pages 100000] [--runs 5]

For the shipped guide, and for the shipped guide with PAGES generated pages added (one
section of the main menu lists a thousand sections of pages), it reports the median wall
time from the process start until the main menu's first button shows and the run quits,
and the peak resident memory of those runs. A "cold" run starts on a fresh data
directory's caches; a "warm" run starts again on the caches the cold one left (a compiled
catalogue, where the build keeps one). The consent answer is stored beforehand, so no
question waits for a tap.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
MENU_SCRIPT = 'await visible "Browsing the guide" 600s\nquit\n'


def generated_guide(resources, pages, per=1000):
    """A copy of the shipped resources whose first root section also lists `pages` more
    pages, in sections of `per`."""
    out = tempfile.mkdtemp(prefix="vellor-bench-guide-")
    shutil.rmtree(out)
    shutil.copytree(resources, out)
    groups = (pages + per - 1) // per
    lines = ["sections:"]
    lines.append("  - id: bench-all\n    title: Generated pages\n    fillingItems: [%s]"
                 % ", ".join("bench-s%d" % g for g in range(groups)))
    for g in range(groups):
        ids = ", ".join("bench-p%d" % p for p in range(g * per, min(pages, (g + 1) * per)))
        lines.append("  - id: bench-s%d\n    title: Generated section %d\n    fillingItems: [%s]" % (g, g, ids))
    lines.append("pages:")
    for p in range(pages):
        lines.append("  - id: bench-p%d\n    title: Generated page %d\n    info:\n"
                     "      - description: The text of generated page %d, a sentence long.\n"
                     "      - notice: A notice." % (p, p, p))
    with open(os.path.join(out, "Catalogue", "Generated.yaml"), "w") as f:
        f.write("\n".join(lines) + "\n")
    settings = os.path.join(out, "AppSettings.yaml")
    with open(settings) as f:
        text = f.read()
    text = re.sub(r"^catalogue:.*$", "catalogue: [Catalogue/Guide, Catalogue/Generated]", text, flags=re.M)
    text = text.replace("rootItems: [guide-browsing,", "rootItems: [guide-browsing, bench-all,")
    with open(settings, "w") as f:
        f.write(text)
    return out


def measure(vellor, resources, runs, label):
    script = tempfile.NamedTemporaryFile("w", suffix=".vls", delete=False)
    script.write(MENU_SCRIPT)
    script.close()
    consent = os.path.join(TOP, "tests", "e2e", "startup", "first-start.vls")
    cold, warm = [], []
    rss = {"cold": [], "warm": []}
    for _ in range(runs):
        data = tempfile.mkdtemp(prefix="vellor-bench-data-")
        # The stored consent answer, from the shipped first-start script.
        subprocess.run([vellor, "--headless", "--ads", "none", "--promo-base", "", "--data-dir", data,
                        "--script", consent], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd=tempfile.gettempdir(), check=False)
        for cache in ("cache", "caches"):
            shutil.rmtree(os.path.join(data, cache), ignore_errors=True)
        for kind, target in (("cold", cold), ("warm", warm)):
            start = time.monotonic()
            proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", vellor, "--headless", "--ads", "none",
                                     "--promo-base", "", "--resources", resources, "--data-dir", data,
                                     "--script", script.name], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            _, err = proc.communicate(timeout=900)
            target.append(time.monotonic() - start)
            if proc.returncode != 0:
                sys.exit("vellor failed (%d): %s" % (proc.returncode, err.decode(errors="replace")[-2000:]))
            rss[kind].append(int(err.decode().strip().splitlines()[-1]))
        shutil.rmtree(data, ignore_errors=True)
    os.unlink(script.name)
    print("%-22s cold %.3f s   warm %.3f s   peak RSS cold %.0f MiB, warm %.0f MiB" %
          (label, statistics.median(cold), statistics.median(warm), statistics.median(rss["cold"]) / 1024,
           statistics.median(rss["warm"]) / 1024))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--vellor", default=os.path.join(TOP, "build", "release", "vellor"))
    ap.add_argument("--pages", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    shipped = os.path.join(TOP, "resources")
    measure(args.vellor, shipped, args.runs, "shipped guide")
    if args.pages > 0:
        big = generated_guide(shipped, args.pages)
        try:
            measure(args.vellor, big, args.runs, "%d pages" % args.pages)
        finally:
            shutil.rmtree(big, ignore_errors=True)


if __name__ == "__main__":
    main()
