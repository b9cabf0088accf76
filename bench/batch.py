#!/usr/bin/env python3
"""Times option mode on whole sets of post files: against dos2unix and sed -i on the same files,
against the batch floor (bench/batch_floor.cpp: the I/O any durable batch must do, with no
conversion), against one dialogue run per file, on ten times as many files, on a tree of
folders, and one conversion of the largest lathe file against the I/O floor of a durable
replacement.

    bench/batch.py [--only batch,single,scale,tree,floor,wine] [--reps N] [--files 1000]
                   [--lines 500] [--no-build] [--against EXE]

The parts (all of them but wine unless --only names some):
  batch   FILES old mill files of LINES lines in one folder: one `polderix --type=m --quiet DIR`
          against the batch floor on the same files (the faster of its two orders: each folder
          whole, and windows of 64 files), one `dos2unix -q FILE...` and one `sed -i s/a/a/
          FILE...` over every file (each when installed), and the disk syncs of each (strace,
          when installed)
  single  the same call against one dialogue run `polderix m postNNNN` per file, in the folder
  scale   the call on 10 x FILES files against the call on FILES files and against the batch
          floor on the 10 x FILES files: time and peak memory
          (maximum resident set size of the polderix process, from /usr/bin/time, which reads
          it from wait4 of its own child: a child spawned by this script would report the
          script's own size, kept by the kernel from before the exec)
  tree    FILES files in 50 folders, converted by `polderix --type=m --quiet -r TREE` when
          `polderix --help` mentions --recursive, else with the 50 folders as operands, against
          the call on FILES files in one folder
  floor   the largest lathe file (32,593 lines): one conversion, as a dialogue run `polderix l
          post` and as `polderix --type=l --quiet FILE`, against bench/io_floor.cpp (read the
          file, write and sync a temporary file, link the backup name, sync the folder, rename
          the temporary file onto the input, sync the folder)
  wine    the batch part's call and floor in the Windows build (build-windows/, built with the
          windows preset first), both under Wine (a figure, no target); only when named, as it
          needs that build

It builds the release preset (build/) and works under build/bench/batch/, which git ignores:
every option-mode call takes --no-ignore. Every timed run gets
a fresh copy of its files, made and synced to the disk before the clock starts; the commands of
a part take turns, in a rotating order, and each figure is the median of REPS runs. After every
run the files are checked: each converted file must hold the bytes of one reference conversion
of the same input (a dialogue run) and its .v5 backup the input, so that a broken build cannot
look fast; dos2unix must have left the text with LF line ends, sed the same bytes in new files.

With --against, another build's executable (of an earlier version, say) converts the same files
in the same rotation in the batch and scale parts (in the wine part, another Windows build's), and
the ratio of this build's time to its time is printed too.

Timings on a shared machine vary from run to run: compare ratios within one run.
"""

import argparse
import collections
import contextlib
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
PARTS = ["batch", "single", "scale", "tree", "floor", "wine"]

# The Windows build (the windows preset, build-windows/) and its Wine prefix, for the wine part.
WINDOWS_BUILD = os.path.join(bench.ROOT, "build-windows")
WINE_RUN = os.path.join(bench.ROOT, "cmake", "wine-run")

# Files in the scale part, as a multiple of --files, and its targets: the time at most this
# many times the time on --files files; the peak memory at most this many times that on --files
# files, or below the absolute bound.
SCALE = 10
SCALE_TIME_MAX = 11.0
SCALE_MEMORY_MAX = 1.5
MEMORY_BOUND = 32 * 1000 * 1000

# Folders of the tree part, and its target: the tree's time to the one folder's.
TREE_FOLDERS = 50
TREE_RATIO_MAX = 1.2

# Target of the floor part: the conversion's time to the floor's.
FLOOR_RATIO_MAX = 1.2

# Target of a batch: its time to the batch floor's on the same files; and the window of the
# floor's second order.
BATCH_FLOOR_RATIO_MAX = 1.3
FLOOR_WINDOW = 64

# One timed process: wall time in ns, exit status, maximum resident set size in bytes (None
# when not measured).
Run = collections.namedtuple("Run", "ns status rss")

# GNU time, to measure the peak memory of a process started by a small one.
TIME = "/usr/bin/time"

# A set of source files: its folder, the input all its files are copies of, the bytes a
# conversion must leave in each.
Source = collections.namedtuple("Source", "root original reference")


def spawn(argv, peak=False):
  """Runs argv with standard input and output on /dev/null and times it; with `peak`, under
  /usr/bin/time, for the peak memory."""
  actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
             (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
  report = os.path.join(BATCH, "time.out")
  if peak:
    argv = [TIME, "-f", "%M", "-o", report] + argv
  start = time.perf_counter_ns()
  pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
  _, status = os.waitpid(pid, 0)
  elapsed = time.perf_counter_ns() - start
  rss = int(read(report).split()[-1]) * 1024 if peak else None
  return Run(elapsed, os.waitstatus_to_exitcode(status), rss)


def succeeded(run, what):
  """The run, after exiting unless its exit status is 0."""
  if run.status != 0:
    sys.exit(f"{what} failed (exit status {run.status})")
  return run


@contextlib.contextmanager
def in_dir(path):
  """Runs the block with `path` as the current directory."""
  old = os.getcwd()
  os.chdir(path)
  try:
    yield
  finally:
    os.chdir(old)


def read(path):
  """The bytes of a file."""
  with open(path, "rb") as f:
    return f.read()


def files_of(root):
  """Paths of every file below root, relative to it, in name order."""
  found = []
  for folder, dirs, names in os.walk(root):
    dirs.sort()
    found += sorted(os.path.relpath(os.path.join(folder, n), root) for n in names)
  return found


def folders_of(root):
  """Paths of the folders right below root, in name order."""
  return sorted(e.path for e in os.scandir(root) if e.is_dir())


def fresh_copy(source, name):
  """A fresh copy of the source's folder as BATCH/name, synced to the disk so that no run pays
  for the copy's write-back."""
  target = os.path.join(BATCH, name)
  shutil.rmtree(target, ignore_errors=True)
  shutil.copytree(source.root, target)
  os.sync()
  return target


def reference_conversion(original, ptype):
  """The bytes one dialogue run leaves in a copy of the file `original`."""
  scratch = os.path.join(BATCH, "reference")
  shutil.rmtree(scratch, ignore_errors=True)
  os.makedirs(scratch)
  shutil.copyfile(original, os.path.join(scratch, "post.txt"))
  with in_dir(scratch):
    succeeded(spawn([bench.EXE, ptype, "post"]), "the reference conversion")
  converted = read(os.path.join(scratch, "post.txt"))
  if converted == read(original):
    sys.exit("the reference conversion left the file as it was")
  return converted


def make_source(name, files, lines, folders=0):
  """A set of `files` copies of one old mill file of `lines` lines, in one folder or spread
  over `folders` folders, with its reference conversion."""
  root = os.path.join(BATCH, name)
  shutil.rmtree(root, ignore_errors=True)
  os.makedirs(root)
  original = os.path.join(BATCH, f"mill{lines}.txt")
  if not os.path.exists(original):
    gen_post.write_post("mill", lines, original)
  subdirs = [f"dir{k:02d}" for k in range(folders)]
  for d in subdirs:
    os.mkdir(os.path.join(root, d))
  width = max(4, len(str(files - 1)))
  for k in range(files):
    folder = os.path.join(root, subdirs[k % folders]) if folders else root
    shutil.copyfile(original, os.path.join(folder, f"post{k:0{width}d}.txt"))
  return Source(root, original, reference_conversion(original, "m"))


def check_converted(target, source):
  """Exits unless every input of the source stands converted in `target`, with its backup and
  nothing else."""
  inputs = files_of(source.root)
  expected = set(inputs) | {path[:-4] + ".v5" for path in inputs}
  found = set(files_of(target))
  if found != expected:
    sys.exit(f"{target}: missing {sorted(expected - found)[:3]}, "
             f"unexpected {sorted(found - expected)[:3]}")
  original = read(source.original)
  for path in inputs:
    if read(os.path.join(target, path)) != source.reference:
      sys.exit(f"{target}/{path} differs from the reference conversion")
    if read(os.path.join(target, path[:-4] + ".v5")) != original:
      sys.exit(f"{target}/{path[:-4]}.v5 differs from the input")


# The option-mode call of every batch. The files lie in the build folder, which git ignores:
# --no-ignore takes them all the same.
CALL = [bench.EXE, "--type=m", "--quiet", "--no-ignore"]


def polderix_call(source, name, operands=None, peak=False, exe=None):
  """One `polderix --type=m --quiet --no-ignore` call on a fresh copy of the source's folder
  (or on the operands that `operands` makes of the copy), checked afterwards; with `peak`, its
  peak memory too; with `exe`, by that executable."""
  target = fresh_copy(source, name)
  argv = ([exe] + CALL[1:] if exe else CALL) + (operands(target) if operands else [target])
  run = succeeded(spawn(argv, peak), "the option-mode call on " + name)
  check_converted(target, source)
  return run


def single_runs(source, name):
  """One dialogue run `polderix m postNNNN` per file of a fresh copy, in its folder, checked
  afterwards; one Run for all of them."""
  target = fresh_copy(source, name)
  names = files_of(target)
  with in_dir(target):
    start = time.perf_counter_ns()
    for file in names:
      succeeded(spawn([bench.EXE, "m", file[:-4]]), "the dialogue run on " + file)
    elapsed = time.perf_counter_ns() - start
  check_converted(target, source)
  return Run(elapsed, 0, None)


def floor_call(source, name, operands=None, window=None):
  """One run of the batch floor (bench/batch_floor.cpp) on a fresh copy of the source's folder
  (or on the operands that `operands` makes of it), checked to leave every input and its new
  .v5 with the input's bytes; with `window`, the files a folder are taken that many at a time."""
  target = fresh_copy(source, name)
  argv = [bench.BATCH_FLOOR] + (["--window", str(window)] if window else [])
  run = succeeded(spawn(argv + (operands(target) if operands else [target])), "the batch floor")
  inputs = files_of(source.root)
  original = read(source.original)
  if files_of(target) != sorted(set(inputs) | {p[:-4] + ".v5" for p in inputs}) or any(
      read(os.path.join(target, p)) != original for p in files_of(target)):
    sys.exit("the batch floor did not leave every input and its backup with the input's bytes")
  return run


def floor_ways(source, name, operands=None):
  """The floor's orders: the whole of each folder at once, and windows of FLOOR_WINDOW files;
  the fastest of them is the floor, so that the floor stays the fastest durable way known."""
  return {
      "floor": lambda: floor_call(source, name, operands),
      "floor-window": lambda: floor_call(source, name, operands, FLOOR_WINDOW),
  }


def floor_ms(runs):
  """The floor's time in ms: the faster of its orders' medians, and which order that was."""
  times = {name: median_ms(runs[name]) for name in ("floor", "floor-window")}
  best = min(times, key=times.get)
  return times[best], ("all at once" if best == "floor" else f"windows of {FLOOR_WINDOW}")


def dos2unix_call(source, name):
  """One `dos2unix -q FILE...` over every file of a fresh copy, checked for LF line ends."""
  target = fresh_copy(source, name)
  paths = [os.path.join(target, p) for p in files_of(target)]
  run = succeeded(spawn([shutil.which("dos2unix"), "-q"] + paths), "dos2unix")
  unix = read(source.original).replace(b"\r\n", b"\n")
  if files_of(target) != files_of(source.root) or any(read(p) != unix for p in paths):
    sys.exit("dos2unix did not leave every file with LF line ends")
  return run


def sed_call(source, name):
  """One `sed -i s/a/a/ FILE...` over every file of a fresh copy, checked to have written
  every file anew with the same bytes."""
  target = fresh_copy(source, name)
  paths = [os.path.join(target, p) for p in files_of(target)]
  inodes = [os.stat(p).st_ino for p in paths]
  run = succeeded(spawn([shutil.which("sed"), "-i", "s/a/a/"] + paths), "sed -i")
  original = read(source.original)
  if (files_of(target) != files_of(source.root) or
      any(os.stat(p).st_ino == i or read(p) != original for p, i in zip(paths, inodes))):
    sys.exit("sed -i did not rewrite every file with its bytes")
  return run


def disk_syncs(argv):
  """Disk syncs (fsync, fdatasync, sync_file_range, syncfs, sync) of argv and its children,
  from strace; None without strace."""
  strace = shutil.which("strace")
  if strace is None:
    return None
  log = os.path.join(BATCH, "strace.log")
  subprocess.run([strace, "-f", "-qq", "-e", "trace=fsync,fdatasync,sync_file_range,syncfs,sync",
                  "-o", log] + argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 check=True)
  with open(log) as f:
    return len(re.findall(r"\b(?:fsync|fdatasync|sync_file_range|syncfs|sync)\(", f.read()))


def rotate(ways, reps):
  """Runs each of `ways` (name: function returning a Run) reps times, taking turns in a
  rotating order; the Runs of each way."""
  runs = {name: [] for name in ways}
  names = list(ways)
  for rep in range(reps):
    for k in range(len(names)):
      name = names[(rep + k) % len(names)]
      runs[name].append(ways[name]())
  return runs


def median_ms(runs):
  """The median wall time of the runs in ms."""
  return statistics.median(r.ns for r in runs) / 1e6


def verdict(ok):
  """The word for a target met or missed."""
  return "met" if ok else "MISSED"


def against_line(runs, ms, against):
  """The line of this build's time against the other build's, or "" without one."""
  if not against:
    return ""
  base = median_ms(runs["base"])
  return f"\n  {against} (--against) {base:9.1f} ms; this build / it {ms / base:.2f}"


def part_batch(flat, reps, against=None):
  """One option-mode call on the folder against dos2unix and sed -i over the same files."""
  files = len(files_of(flat.root))
  tools = {name: shutil.which(name) for name in ("dos2unix", "sed")}
  ways = {"polderix": lambda: polderix_call(flat, "call")}
  if against:
    ways["base"] = lambda: polderix_call(flat, "call", exe=against)
  ways.update(floor_ways(flat, "floor"))
  if tools["dos2unix"]:
    ways["dos2unix"] = lambda: dos2unix_call(flat, "dos2unix")
  if tools["sed"]:
    ways["sed"] = lambda: sed_call(flat, "sed")
  runs = rotate(ways, reps)
  call = median_ms(runs["polderix"])
  print(f"batch: {files} old mill files in one folder, medians of {reps}")
  print(f"  polderix --type=m --quiet DIR  {call:9.1f} ms ({call / files * 1e3:6.0f} us a file)"
        + against_line(runs, call, against))
  floor, order = floor_ms(runs)
  print(f"  {'batch floor (' + order + ')':<30} {floor:9.1f} ms ({floor / files * 1e3:6.0f} us a "
        f"file); polderix / floor {call / floor:.2f}, target <= {BATCH_FLOOR_RATIO_MAX:g} "
        f"{verdict(call / floor <= BATCH_FLOOR_RATIO_MAX)}")
  if against:
    print(f"  {against} / floor {median_ms(runs['base']) / floor:.2f}")
  for name, label in (("dos2unix", "dos2unix -q DIR/*.txt"), ("sed", "sed -i s/a/a/ DIR/*.txt")):
    if name not in runs:
      print(f"  {name}: not installed, not timed")
      continue
    ms = median_ms(runs[name])
    print(f"  {label:<30} {ms:9.1f} ms ({ms / files * 1e3:6.0f} us a file); "
          f"polderix / {name} {call / ms:.2f} (no target)")
  syncs = {"polderix": disk_syncs(CALL + [fresh_copy(flat, "call")])}
  for name, tool in tools.items():
    if tool and syncs["polderix"] is not None:
      target = fresh_copy(flat, name)
      script = ["-q"] if name == "dos2unix" else ["-i", "s/a/a/"]
      syncs[name] = disk_syncs([tool] + script + [os.path.join(target, p)
                                                  for p in files_of(target)])
  if syncs["polderix"] is None:
    print("  disk syncs: strace not installed; dos2unix and sed sync nothing, polderix syncs "
          "each file and its folder")
  else:
    print("  disk syncs (strace): " + ", ".join(f"{n} {c}" for n, c in syncs.items()) +
          "; dos2unix and sed sync nothing, so their files may still be lost to a power cut")


def part_single(flat, reps):
  """One option-mode call on the folder against one dialogue run per file."""
  files = len(files_of(flat.root))
  runs = rotate({"call": lambda: polderix_call(flat, "call"),
                 "single": lambda: single_runs(flat, "single")}, reps)
  call, single = median_ms(runs["call"]), median_ms(runs["single"])
  print(f"single: {files} old mill files in one folder, medians of {reps}")
  print(f"  polderix --type=m --quiet DIR  {call:9.1f} ms ({call / files * 1e3:6.0f} us a file)")
  print(f"  polderix m postNNNN, each      {single:9.1f} ms ({single / files * 1e3:6.0f} us a file)"
        f"; single runs / one call {single / call:.2f} (no target)")


def part_scale(flat, large, reps, against=None):
  """The call on SCALE times as many files against the call on the folder: time and peak
  memory."""
  files, many = len(files_of(flat.root)), len(files_of(large.root))
  peak = os.access(TIME, os.X_OK)
  ways = {"small": lambda: polderix_call(flat, "call", peak=peak),
          "large": lambda: polderix_call(large, "large", peak=peak)}
  if against:
    ways["base"] = lambda: polderix_call(large, "large", peak=peak, exe=against)
  ways.update(floor_ways(large, "floor-large"))
  runs = rotate(ways, reps)
  small_ms, large_ms = median_ms(runs["small"]), median_ms(runs["large"])
  time_ratio = large_ms / small_ms
  print(f"scale: polderix --type=m --quiet DIR, medians of {reps}" +
        (", peak memory the largest of them (/usr/bin/time)" if peak else ""))
  for count, ms, way in ((files, small_ms, "small"), (many, large_ms, "large")):
    memory = f", peak memory {max(r.rss for r in runs[way]) / 2**20:6.2f} MiB" if peak else ""
    print(f"  {count:>6} files {ms:9.1f} ms{memory}")
  print(f"  time {many} / {files} files: {time_ratio:.2f}, target <= {SCALE_TIME_MAX:g} "
        f"{verdict(time_ratio <= SCALE_TIME_MAX)}")
  floor, order = floor_ms(runs)
  print(f"  batch floor on {many} files ({order}) {floor:9.1f} ms; polderix / floor "
        f"{large_ms / floor:.2f}, target <= {BATCH_FLOOR_RATIO_MAX:g} "
        f"{verdict(large_ms / floor <= BATCH_FLOOR_RATIO_MAX)}")
  if against:
    base = median_ms(runs["base"])
    memory = f", peak memory {max(r.rss for r in runs['base']) / 2**20:6.2f} MiB" if peak else ""
    print(f"  {against} (--against) on {many} files {base:9.1f} ms{memory}; this build / it "
          f"{large_ms / base:.2f}; it / floor {base / floor:.2f}")
  if not peak:
    print(f"  peak memory: {TIME} not installed, not measured")
    return
  small_rss = max(r.rss for r in runs["small"])
  large_rss = max(r.rss for r in runs["large"])
  rss_ratio = large_rss / small_rss
  memory_ok = rss_ratio <= SCALE_MEMORY_MAX or large_rss < MEMORY_BOUND
  print(f"  peak memory {many} / {files} files: {rss_ratio:.2f}, target <= "
        f"{SCALE_MEMORY_MAX:g} or under {MEMORY_BOUND // 10**6} MB {verdict(memory_ok)}")
  print(f"  peak memory on {many} files {large_rss / 2**20:.2f} MiB, target under "
        f"{MEMORY_BOUND // 10**6} MB {verdict(large_rss < MEMORY_BOUND)}")


def recursive_option():
  """Whether `polderix --help` mentions --recursive."""
  result = subprocess.run([bench.EXE, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, check=False)
  return "--recursive" in result.stdout


def part_tree(flat, tree, reps):
  """The files spread over folders against the same number in one folder."""
  files, folders = len(files_of(tree.root)), len(folders_of(tree.root))
  if recursive_option():
    how, operands = "-r TREE", lambda target: ["-r", target]
  else:
    how, operands = f"the {folders} folders as operands", folders_of
  runs = rotate({"flat": lambda: polderix_call(flat, "call"),
                 "tree": lambda: polderix_call(tree, "tree", operands)}, reps)
  flat_ms, tree_ms = median_ms(runs["flat"]), median_ms(runs["tree"])
  ratio = tree_ms / flat_ms
  print(f"tree: {files} old mill files, polderix --type=m --quiet, medians of {reps}")
  print(f"  {'in one folder (DIR)':<44} {flat_ms:9.1f} ms")
  print(f"  {f'in {folders} folders ({how})':<44} {tree_ms:9.1f} ms")
  print(f"  tree / one folder: {ratio:.2f}, target <= {TREE_RATIO_MAX:g} "
        f"{verdict(ratio <= TREE_RATIO_MAX)}")


def floor_run(original):
  """One run of the I/O floor on a fresh copy of `original`, checked to leave the input and
  its backup with the input's bytes."""
  folder = os.path.join(BATCH, "floor")
  paths = [os.path.join(folder, f"floor.{ext}") for ext in ("txt", "tmp", "v5")]
  shutil.copyfile(original, paths[0])
  bench.remove(paths[2])
  os.sync()
  run = succeeded(spawn([bench.FLOOR] + paths), "the I/O floor")
  if read(paths[0]) != read(original) or read(paths[2]) != read(original):
    sys.exit("the I/O floor did not leave the input and its backup as they were")
  return run


def lathe_conversion(original, reference, argv, name):
  """One conversion of a fresh copy of `original` as `name`.txt in the floor part's folder by
  argv (run there), checked against the reference conversion."""
  folder = os.path.join(BATCH, "floor")
  path = os.path.join(folder, name + ".txt")
  shutil.copyfile(original, path)
  bench.remove(os.path.join(folder, name + ".v5"))
  os.sync()
  with in_dir(folder):
    run = succeeded(spawn(argv), " ".join(argv[1:]))
  if read(path) != reference or read(os.path.join(folder, name + ".v5")) != read(original):
    sys.exit(f"{' '.join(argv[1:])} did not leave the reference conversion and the backup")
  return run


def part_wine(flat, reps, against=None):
  """The Windows build's call on the folder against the Windows build of the batch floor, both
  under Wine; with `against`, another Windows build's executable too."""
  files = len(files_of(flat.root))
  exe = os.path.join(WINDOWS_BUILD, "polderix.exe")
  floor = os.path.join(WINDOWS_BUILD, "polderix_batch_floor.exe")
  if not (os.path.exists(exe) and os.path.exists(floor) and shutil.which("wine")):
    print("wine: build-windows/polderix.exe, polderix_batch_floor.exe (cmake --build --preset "
          "windows --target polderix polderix_batch_floor) or wine missing, not timed")
    return
  # The build's own prefix, kept up by a wineserver that outlives each run by ten seconds, so
  # that no run pays for starting Wine's services and none is left running afterwards.
  wine = [WINE_RUN, shutil.which("wine"), os.path.join(WINDOWS_BUILD, "wine-prefix"), "win64"]
  env = dict(os.environ, WINEPREFIX=os.path.join(WINDOWS_BUILD, "wine-prefix"), WINEDEBUG="-all")
  subprocess.run(wine + [exe, "--version"], env=env, stdout=subprocess.DEVNULL, check=False)
  subprocess.run(["wineserver", "-p10"], env=env, check=False)

  def call(program=exe):
    target = fresh_copy(flat, "wine-call")
    with in_dir(BATCH):
      run = succeeded(spawn(wine + [program] + CALL[1:] + ["wine-call"]), "the Windows call")
    check_converted(target, flat)
    return run

  def floor_run():
    target = fresh_copy(flat, "wine-floor")
    with in_dir(BATCH):
      run = succeeded(spawn(wine + [floor, "wine-floor"]), "the Windows batch floor")
    if len(files_of(target)) != 2 * files:
      sys.exit("the Windows batch floor did not leave every input and its backup")
    return run

  ways = {"call": call, "floor": floor_run}
  if against:
    ways["base"] = lambda: call(os.path.abspath(against))
  runs = rotate(ways, reps)
  call_ms, floor_ms_ = median_ms(runs["call"]), median_ms(runs["floor"])
  print(f"wine: {files} old mill files in one folder, the Windows build under Wine, medians of "
        f"{reps}")
  print(f"  polderix.exe --type=m --quiet DIR {call_ms:9.1f} ms")
  print(f"  batch floor (Windows build)       {floor_ms_:9.1f} ms; polderix / floor "
        f"{call_ms / floor_ms_:.2f} (a figure, no target)")
  if against:
    base = median_ms(runs["base"])
    print(f"  {against} (--against) {base:9.1f} ms; this build / it {call_ms / base:.2f}; it / "
          f"floor {base / floor_ms_:.2f}")


def part_floor(reps):
  """One conversion of the largest lathe file, two ways, against the I/O floor."""
  folder = os.path.join(BATCH, "floor")
  shutil.rmtree(folder, ignore_errors=True)
  os.makedirs(folder)
  original = os.path.join(BATCH, f"lathe{bench.LINES_MAX}.txt")
  gen_post.write_post("lathe", bench.LINES_MAX, original)
  reference = reference_conversion(original, "l")
  ways = {
      "floor": lambda: floor_run(original),
      "polderix l post": lambda: lathe_conversion(original, reference, [bench.EXE, "l", "post"],
                                                  "post"),
      "polderix --type=l --quiet FILE": lambda: lathe_conversion(
          original, reference, [bench.EXE, "--type=l", "--quiet", "opt.txt"], "opt"),
  }
  runs = rotate(ways, reps)
  floor_ms = median_ms(runs["floor"])
  print(f"floor: the old lathe file of {bench.LINES_MAX} lines, medians of {reps}")
  print(f"  {'I/O floor (bench/io_floor.cpp)':<32} {floor_ms:8.2f} ms")
  for name in list(ways)[1:]:
    ms = median_ms(runs[name])
    print(f"  {name:<32} {ms:8.2f} ms; / floor {ms / floor_ms:.2f}, target <= "
          f"{FLOOR_RATIO_MAX:g} {verdict(ms / floor_ms <= FLOOR_RATIO_MAX)}")


def main():
  parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
  parser.add_argument("--only", default=",".join(p for p in PARTS if p != "wine"),
                      help="the parts to run, of " + ",".join(PARTS) + " (all but wine)")
  parser.add_argument("--reps", type=int, default=5, help="runs of each command (5)")
  parser.add_argument("--files", type=int, default=1000, help="files of a set (1000)")
  parser.add_argument("--lines", type=int, default=500, help="lines of each mill file (500)")
  parser.add_argument("--no-build", action="store_true", help="use build/polderix as it is")
  parser.add_argument("--against", metavar="EXE",
                      help="another build's executable to time in the batch and scale parts "
                      "(in the wine part, a Windows build's)")
  args = parser.parse_args()
  parts = args.only.split(",")
  unknown = set(parts) - set(PARTS)
  if unknown:
    parser.error(f"unknown parts: {','.join(sorted(unknown))}")

  if not args.no_build:
    bench.build()
  os.makedirs(BATCH, exist_ok=True)
  print(f"{os.cpu_count()} cores (os.cpu_count()), load average "
        f"{os.getloadavg()[0]:.1f}; {args.lines} lines a mill file; times are wall times")
  flat = None
  if set(parts) & {"batch", "single", "scale", "tree", "wine"}:
    flat = make_source("source", args.files, args.lines)
  if "batch" in parts:
    part_batch(flat, args.reps, args.against)
  if "single" in parts:
    part_single(flat, args.reps)
  if "scale" in parts:
    part_scale(flat, make_source("source-large", SCALE * args.files, args.lines), args.reps,
               args.against)
  if "tree" in parts:
    folders = min(TREE_FOLDERS, args.files)
    part_tree(flat, make_source("source-tree", args.files, args.lines, folders), args.reps)
  if "floor" in parts:
    part_floor(args.reps)
  if "wine" in parts:
    part_wine(flat, args.reps, args.against)


if __name__ == "__main__":
  main()
