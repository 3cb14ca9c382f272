#!/usr/bin/env python3
"""Two builds side by side, against poppler's own tools (not a test).

The converter plays every page twice: a raster pass at 150 dpi that only looks
for ruling lines, and a text pass. This prints, in one run and on the same
pages, the seconds and peak resident memory of an earlier build (--baseline:
a ready tbxagent, or --baseline-rev: a revision built here), of the new build,
and of `pdftotext -layout` and `pdftoppm -r 150` together (the time of both,
the larger peak), then the ratios new / baseline and new / poppler tools.

Cases: one ICDAR table page, a real report of 65 pages (both from the
shared corpus, given with --icdar and --report), 1000 dense text pages and
1000 ruled table pages (generated with tools/pdfgen.py). Each run is repeated
(--repeat, the fastest counts).

    bench/bench_passes.py --baseline OLD/tbxagent [--agent build/tabrixa/tbxagent] [--pages 1000]
    bench/bench_passes.py --baseline-rev landed
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)
import pdfgen  # noqa: E402
from bench_convert import measure  # noqa: E402
from bench_memory import dense_page  # noqa: E402
from bench_tables import table_page  # noqa: E402

SHARED = os.path.join(ROOT, "..", "shared")


def build_revision(rev, work):
    """tbxagent of a revision, built in a worktree of its own under `work`."""
    sha = subprocess.run(["git", "-C", ROOT, "rev-parse", rev], capture_output=True, text=True,
                         check=True).stdout.strip()
    tree = os.path.join(work, "rev-" + sha[:12])
    agent = os.path.join(tree, "build", "tabrixa", "tbxagent")
    if not os.path.exists(agent):
        if not os.path.exists(tree):
            subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, sha], check=True)
        subprocess.run(["cmake", "-S", tree, "-B", os.path.join(tree, "build"), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DTBX_WITH_GUI=OFF"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", os.path.join(tree, "build"), "-j4", "--target", "tbxagent"], check=True,
                       stdout=subprocess.DEVNULL)
    return agent


def fastest(cmd, repeat):
    """(seconds, peak KiB) of the fastest of `repeat` runs."""
    return min((measure(cmd) for _ in range(repeat)), key=lambda r: r[0])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--agent", default=os.path.join(ROOT, "build", "tabrixa", "tbxagent"))
    ap.add_argument("--baseline", help="an earlier tbxagent")
    ap.add_argument("--baseline-rev", help="or a revision to build as the earlier one")
    ap.add_argument("--icdar", default=os.path.join(SHARED, "corpus", "icdar2013", "eu-004.pdf"))
    ap.add_argument("--report", default=os.path.join(SHARED, "regress", "pdfplumber__chelsea_pdta.pdf"))
    ap.add_argument("--pages", type=int, default=1000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--work", default="/tmp/tbx_passes")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    baseline = args.baseline or (build_revision(args.baseline_rev, args.work) if args.baseline_rev else None)
    if not baseline:
        ap.error("give --baseline or --baseline-rev")

    dense = os.path.join(args.work, "dense_%d.pdf" % args.pages)
    ruled = os.path.join(args.work, "ruled_%d.pdf" % args.pages)
    if not os.path.exists(dense):
        pdfgen.write(dense, [dense_page(n) for n in range(1, args.pages + 1)])
    if not os.path.exists(ruled):
        pdfgen.write(ruled, [table_page(n, 1) for n in range(1, args.pages + 1)])
    cases = [("ICDAR table page", args.icdar, "1"), ("real report", args.report, None),
             ("%d dense text pages" % args.pages, dense, None), ("%d ruled table pages" % args.pages, ruled, None)]

    print("%-24s %-28s %9s %9s" % ("case", "program", "seconds", "peak MiB"))
    summary = []
    for name, pdf, pages in cases:
        only = ["--pages=" + pages] if pages else []
        xls = os.path.join(args.work, "out.xls")
        got = {}
        for prog, agent in (("baseline", baseline), ("new", args.agent)):
            got[prog] = fastest([agent, "--src=" + pdf, "--dest=" + xls] + only, args.repeat)
        for flag in ("--no_graph",):
            got["new " + flag] = fastest([args.agent, "--src=" + pdf, "--dest=" + xls, flag] + only, args.repeat)
        span = ["-f", pages, "-l", pages] if pages else []
        text = fastest(["pdftotext", "-layout"] + span + [pdf, "-"], args.repeat)
        raster = fastest(["pdftoppm", "-r", "150"] + span + [pdf], args.repeat)
        got["pdftotext + pdftoppm"] = (text[0] + raster[0], max(text[1], raster[1]))
        for prog, (secs, kib) in got.items():
            print("%-24s %-28s %9.3f %9.1f" % (name, prog, secs, kib / 1024))
        new, old, tools = got["new"], got["baseline"], got["pdftotext + pdftoppm"]
        summary.append((name, old[0] / new[0], new[1] / old[1], new[0] / tools[0]))
    print()
    print("%-24s %18s %18s %22s" % ("case", "speed-up vs base", "memory new/base", "time new/poppler tools"))
    for name, speed, memory, tools in summary:
        print("%-24s %17.2fx %18.2f %22.2f" % (name, speed, memory, tools))


if __name__ == "__main__":
    main()
