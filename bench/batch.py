#!/usr/bin/env python3
"""Times a shop's whole set of post files converted in one option-mode call against the
same files converted by one dialogue run each.

    bench/batch.py [--reps N] [--files 1000] [--lines 500] [--no-build]

It builds the release preset (build/), writes FILES old mill files of LINES lines into one
directory under build/bench/batch/, and then N times, in turn: converts a fresh copy of the
directory with `polderix --type=m --quiet DIR`, and another fresh copy with one
`polderix m DIR/postNNNN` per file, run in that directory (the copies are made before the
clock starts). It checks that both leave the same bytes, and prints the medians and their
ratio, and the disk syncs of each (strace, when installed).

Timings on a shared machine vary from run to run: compare ratios within one run.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import bench  # noqa: E402
import gen_post  # noqa: E402

BATCH = os.path.join(bench.WORK, "batch")


def fresh_copy(source, name):
  """A fresh copy of the directory `source` as BATCH/name."""
  target = os.path.join(BATCH, name)
  shutil.rmtree(target, ignore_errors=True)
  shutil.copytree(source, target)
  return target


def one_call(target):
  """Wall time in ns of one option-mode call over the directory."""
  ns, rc = bench.run_timed([bench.EXE, "--type=m", "--quiet", target])
  if rc != 0:
    sys.exit(f"the option-mode call failed (exit status {rc})")
  return ns


def single_runs(target, names):
  """Wall time in ns of one dialogue run per file, each in the files' directory."""
  os.chdir(target)
  start = time.perf_counter_ns()
  for name in names:
    pid = os.posix_spawn(bench.EXE, [bench.EXE, "m", name[:-4]], os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
      sys.exit(f"the dialogue run on {name} failed")
  elapsed = time.perf_counter_ns() - start
  os.chdir(bench.ROOT)
  return elapsed


def contents(directory):
  """Every file of the directory with its bytes."""
  files = {}
  for name in os.listdir(directory):
    with open(os.path.join(directory, name), "rb") as f:
      files[name] = f.read()
  return files


def syncs(argv, cwd):
  """fsync calls of argv and its children, from strace; None without strace."""
  strace = shutil.which("strace")
  if strace is None:
    return None
  log = os.path.join(BATCH, "strace.log")
  subprocess.run([strace, "-f", "-e", "trace=fsync,fdatasync", "-o", log] + argv, cwd=cwd,
                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                 check=True)
  with open(log) as f:
    return len(re.findall(r"fsync\(|fdatasync\(", f.read()))


def main():
  parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
  parser.add_argument("--reps", type=int, default=5, help="runs of each way (5)")
  parser.add_argument("--files", type=int, default=1000, help="files in the directory")
  parser.add_argument("--lines", type=int, default=500, help="lines of each file")
  parser.add_argument("--no-build", action="store_true", help="use build/polderix as it is")
  args = parser.parse_args()

  if not args.no_build:
    bench.build()
  shutil.rmtree(BATCH, ignore_errors=True)
  source = os.path.join(BATCH, "source")
  os.makedirs(source)
  names = [f"post{k:04d}.txt" for k in range(args.files)]
  gen_post.write_post("mill", args.lines, os.path.join(source, names[0]))
  for name in names[1:]:
    shutil.copyfile(os.path.join(source, names[0]), os.path.join(source, name))

  times = {"call": [], "runs": []}
  for rep in range(args.reps):
    for way in (["call", "runs"] if rep % 2 == 0 else ["runs", "call"]):
      target = fresh_copy(source, way)
      if way == "call":
        times[way].append(one_call(target))
      else:
        times[way].append(single_runs(target, names))
  if contents(os.path.join(BATCH, "call")) != contents(os.path.join(BATCH, "runs")):
    sys.exit("the two ways left different files")

  call = statistics.median(times["call"])
  runs = statistics.median(times["runs"])
  print(f"{args.files} files of {args.lines} lines in one directory, medians of {args.reps}:")
  print(f"  one option-mode call: {call / 1e6:9.1f} ms ({call / args.files / 1e3:7.1f} us a file)")
  print(f"  one dialogue run each: {runs / 1e6:8.1f} ms ({runs / args.files / 1e3:7.1f} us a file)")
  print(f"  ratio single runs / one call: {runs / call:.2f}")

  target = fresh_copy(source, "call")
  call_syncs = syncs([bench.EXE, "--type=m", "--quiet", target], BATCH)
  if call_syncs is not None:
    target = fresh_copy(source, "runs")
    script = "".join(f"{bench.EXE} m {name[:-4]} </dev/null >/dev/null\n" for name in names)
    runs_syncs = syncs(["sh", "-c", script], target)
    print(f"  disk syncs: one call {call_syncs}, single runs {runs_syncs}")


if __name__ == "__main__":
  main()
