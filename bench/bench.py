#!/usr/bin/env python3
"""Times whole-process conversions of generated post text files against `cp` of the same
file, one `sed -E` substitution pass over it and the I/O floor of a durable replacement of it,
and checks the performance targets.

    bench/bench.py [--reps N] [--sizes 1000,8000,32593] [--no-build] [--no-callgrind]
                   [--against EXE]

It builds the release preset (build/), writes its files under build/bench/, and for every
size and shape runs, in turn and N times each: `cp FILE OUT`, `sed -E 's/^2056\\./12056./'
FILE > OUT` and `polderix TYPE post` on a fresh copy of FILE in a scratch directory (the copy
is made before the clock starts). It prints the medians and the ratios of the conversion to
cp and to sed, the shares of the disk syncs (the temporary file's, and the directory's after the
renames) in the largest lathe conversions (`strace -T`), the
peak memory of the largest conversions (`/usr/bin/time -v`) and the instructions per row of
the lathe conversions from `valgrind --tool=callgrind`.

With --against, another build's executable (of an earlier version, say) converts each file in
the same rotation, and the ratio of this build's time to its time is printed too.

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
import gen_post  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
EXE = os.path.join(BUILD, "polderix")
FLOOR = os.path.join(BUILD, "polderix_io_floor")
BATCH_FLOOR = os.path.join(BUILD, "polderix_batch_floor")
WORK = os.path.join(BUILD, "bench")

# The largest file the store accepts.
LINES_MAX = 32593
SIZES = [1000, 8000, LINES_MAX]

# (file shape, post type letter) of every case.
CASES = [("mill", "m"), ("lathe", "l"), ("front", "l"), ("missing", "m"), ("missing", "l")]

# What a loaded text holds: the bytes read, kept once, and a view of each row.
ROW_VIEW_BYTES = 16

# Targets of the largest conversions: the floor in every shape, sed and cp for the lathe ones.
SED_RATIO_MAX = 1.0
CP_RATIO_MAX = 3.0
FLOOR_RATIO_MAX = 1.2
MEMORY_SLACK = 4 * 1024 * 1024

SED_SCRIPT = r"s/^2056\./12056./"


def run_timed(argv, stdout_path=None):
  """Runs argv with standard input from /dev/null; returns (wall ns, exit status)."""
  actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0)]
  out = stdout_path or os.devnull
  actions.append((os.POSIX_SPAWN_OPEN, 1, out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
  start = time.perf_counter_ns()
  pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
  _, status = os.waitpid(pid, 0)
  elapsed = time.perf_counter_ns() - start
  return elapsed, os.waitstatus_to_exitcode(status)


def remove(path):
  """Removes a file if it is there."""
  try:
    os.remove(path)
  except FileNotFoundError:
    pass


class scratch:
  """The scratch directory of the conversions: a fresh post.txt before every run."""

  def __init__(self, source):
    self.source = source
    self.dir = os.path.join(WORK, "scratch")
    os.makedirs(self.dir, exist_ok=True)
    self.post = os.path.join(self.dir, "post.txt")
    self.backup = os.path.join(self.dir, "post.v5")

  def prepare(self):
    """A fresh copy of the source and no backup from the run before."""
    remove(self.backup)
    shutil.copyfile(self.source, self.post)

  def convert_argv(self, ptype):
    """The conversion's command line, run in the scratch directory."""
    return [EXE, ptype, "post"]


def count_lines(path):
  """Lines of a file."""
  with open(path, "rb") as f:
    return f.read().count(b"\n")


def text_bytes(path, lines):
  """What the loaded text of `path` (of `lines` lines) holds: its bytes and a view per row."""
  return os.path.getsize(path) + lines * ROW_VIEW_BYTES


def time_case(source, ptype, reps, against=None):
  """Medians in ns of cp, sed, the I/O floor and the conversion of `source`, and the rows the
  conversion added. The four commands take turns, in a rotating order; with `against`, the
  conversion by that other executable ("base") takes its turn too."""
  work = scratch(source)
  cp_out = os.path.join(work.dir, "cp.out")
  sed_out = os.path.join(work.dir, "sed.out")
  cp = shutil.which("cp")
  sed = shutil.which("sed")
  floor_in = os.path.join(work.dir, "floor.txt")
  floor_tmp = os.path.join(work.dir, "floor.tmp")
  floor_backup = os.path.join(work.dir, "floor.v5")
  times = {"cp": [], "sed": [], "floor": [], "conv": []}
  if against:
    times["base"] = []
  added = None
  os.chdir(work.dir)

  def run_cp():
    remove(cp_out)
    ns, rc = run_timed([cp, source, cp_out])
    assert rc == 0, "cp failed"
    times["cp"].append(ns)

  def run_sed():
    remove(sed_out)
    ns, rc = run_timed([sed, "-E", SED_SCRIPT, source], sed_out)
    assert rc == 0, "sed failed"
    times["sed"].append(ns)

  def run_floor():
    shutil.copyfile(source, floor_in)
    remove(floor_backup)
    ns, rc = run_timed([FLOOR, floor_in, floor_tmp, floor_backup])
    assert rc == 0, "the I/O floor failed"
    times["floor"].append(ns)

  def run_conv():
    nonlocal added
    work.prepare()
    ns, rc = run_timed(work.convert_argv(ptype))
    if rc != 0:
      sys.exit(f"polderix {ptype} failed on {source} (exit status {rc})")
    times["conv"].append(ns)
    if added is None:
      with open(work.backup, "rb") as b, open(source, "rb") as s:
        if b.read() != s.read():
          sys.exit("the backup differs from the input")
      added = count_lines(work.post) - count_lines(source)

  def run_base():
    work.prepare()
    ns, rc = run_timed([against, ptype, "post"])
    if rc != 0:
      sys.exit(f"{against} {ptype} failed on {source} (exit status {rc})")
    times["base"].append(ns)

  runs = [run_cp, run_sed, run_floor, run_conv] + ([run_base] if against else [])
  for rep in range(reps):
    for k in range(len(runs)):
      runs[(rep + k) % len(runs)]()
  os.chdir(ROOT)
  return {name: statistics.median(v) for name, v in times.items()}, added


def peak_memory(source, ptype):
  """Maximum resident set size in KiB and minor page faults of one conversion, from
  /usr/bin/time -v."""
  work = scratch(source)
  work.prepare()
  result = subprocess.run(["/usr/bin/time", "-v"] + work.convert_argv(ptype), cwd=work.dir,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
  rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
  faults = re.search(r"Minor \(reclaiming a frame\) page faults: (\d+)", result.stderr)
  return int(rss.group(1)), int(faults.group(1))


def sync_ns(source, ptype, reps):
  """Median times in ns that a conversion spends in its disk syncs (fsync or fdatasync), from
  strace -T: of the temporary file, and of the directories after the renames. None without
  strace."""
  strace = shutil.which("strace")
  if strace is None:
    return None
  work = scratch(source)
  log = os.path.join(WORK, "strace.log")
  files, dirs = [], []
  for _ in range(reps):
    work.prepare()
    subprocess.run([strace, "-f", "-T", "-y", "-e", "trace=fsync,fdatasync", "-o", log] +
                   work.convert_argv(ptype), cwd=work.dir, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    spent = {"file": 0.0, "dir": 0.0}
    with open(log) as f:
      # The temporary file is made without a name: strace shows it as
      # "<DIR/#INODE>(deleted)". strace pads the result with spaces.
      for path, t in re.findall(r"sync\(\d+<([^>]*)>(?:\(deleted\))?\)\s+=\s+\d+\s+<(\d+\.\d+)>",
                                f.read()):
        spent["dir" if os.path.isdir(path) else "file"] += float(t)
    files.append(spent["file"] * 1e9)
    dirs.append(spent["dir"] * 1e9)
  return statistics.median(files), statistics.median(dirs)


def callgrind_instructions(argv, cwd, stdout_path=os.devnull):
  """Instructions executed by argv under callgrind."""
  out_file = os.path.join(WORK, "callgrind.out")
  remove(out_file)
  with open(stdout_path, "wb") as out:
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + argv,
                   cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                   check=True)
  with open(out_file) as f:
    for line in f:
      if line.startswith("summary:") or line.startswith("totals:"):
        return int(line.split()[1])
  raise RuntimeError("no totals in the callgrind output")


def conversion_instructions(source, ptype):
  """Instructions of one whole conversion of `source` under callgrind."""
  work = scratch(source)
  work.prepare()
  return callgrind_instructions(work.convert_argv(ptype), work.dir)


def sed_instructions(source):
  """Instructions of the sed pass over `source` under callgrind."""
  return callgrind_instructions([shutil.which("sed"), "-E", SED_SCRIPT, source], WORK,
                                os.path.join(WORK, "sed.out"))


def build():
  """Configures and builds the release preset's executable."""
  for argv in (["cmake", "--preset", "default"],
               ["cmake", "--build", "--preset", "default", "--target", "polderix",
                "polderix_io_floor", "polderix_batch_floor"]):
    subprocess.run(argv, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def verdict(ok):
  """The word for a target met or missed."""
  return "met" if ok else "MISSED"


def main():
  parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
  parser.add_argument("--reps", type=int, default=21, help="runs of each command (21)")
  parser.add_argument("--sizes", default=",".join(map(str, SIZES)), help="lines of the files")
  parser.add_argument("--no-build", action="store_true", help="use build/polderix as it is")
  parser.add_argument("--no-callgrind", action="store_true", help="skip the instruction counts")
  parser.add_argument("--against", metavar="EXE",
                      help="also time this other build's executable, and give the ratio")
  args = parser.parse_args()
  sizes = [int(s) for s in args.sizes.split(",")]

  if not args.no_build:
    build()
  os.makedirs(WORK, exist_ok=True)
  files = {}
  for lines in sizes:
    for shape in sorted({shape for shape, _ in CASES}):
      path = os.path.join(WORK, f"{shape}{lines}.txt")
      gen_post.write_post(shape, lines, path)
      files[shape, lines] = path

  print(f"medians of {args.reps} runs each; ratios are conversion / cp, / sed and / floor")
  print(f"{'lines':>6} {'file':>8} {'type':>4} {'rows+':>5} {'cp ms':>7} {'sed ms':>7} "
        f"{'floor ms':>8} {'conv ms':>8} {'/cp':>6} {'/sed':>6} {'/floor':>6}" + (f" {'base ms':>8} {'/base':>6}"
                                                     if args.against else ""))
  largest = max(sizes)
  targets = []
  largest_lathe = {}
  for lines in sizes:
    for shape, ptype in CASES:
      med, added = time_case(files[shape, lines], ptype, args.reps, args.against)
      to_cp = med["conv"] / med["cp"]
      to_sed = med["conv"] / med["sed"]
      to_floor = med["conv"] / med["floor"]
      base = (f" {med['base'] / 1e6:>8.2f} {med['conv'] / med['base']:>6.2f}"
              if args.against else "")
      print(f"{lines:>6} {shape:>8} {ptype:>4} {added:>5} {med['cp'] / 1e6:>7.2f} "
            f"{med['sed'] / 1e6:>7.2f} {med['floor'] / 1e6:>8.2f} {med['conv'] / 1e6:>8.2f} "
            f"{to_cp:>6.2f} {to_sed:>6.2f} {to_floor:>6.2f}" + base)
      if lines == largest:
        # The floor's ratio in every shape; against sed and cp, the lathe conversions.
        target = (f"{shape} file, type {ptype}, {lines} lines: /floor {to_floor:.2f} <= "
                  f"{FLOOR_RATIO_MAX} {verdict(to_floor <= FLOOR_RATIO_MAX)}")
        if ptype == "l":
          largest_lathe[shape] = med
          target += (f", /sed {to_sed:.2f} <= {SED_RATIO_MAX} {verdict(to_sed <= SED_RATIO_MAX)}, "
                     f"/cp {to_cp:.2f} <= {CP_RATIO_MAX} {verdict(to_cp <= CP_RATIO_MAX)}")
        targets.append(target)

  print()
  print("disk syncs within the largest lathe conversions (strace -T), of the temporary file")
  print("and of the directory after the renames:")
  for shape, med in largest_lathe.items():
    syncs = sync_ns(files[shape, largest], "l", args.reps)
    if syncs is None:
      print("  strace not found")
      break
    file_sync, dir_sync = syncs
    rest = med["conv"] - file_sync - dir_sync
    print(f"  {shape:>8} l: file {file_sync / med['conv']:.0%}, directory "
          f"{dir_sync / med['conv']:.0%} ({dir_sync / 1e6:.2f} ms) of the conversion; the rest "
          f"alone /cp {rest / med['cp']:.2f} /sed {rest / med['sed']:.2f}")

  print()
  print("peak memory of the largest conversions (maximum resident set size):")
  for shape, ptype in CASES:
    peak_kib, faults = peak_memory(files[shape, largest], ptype)
    peak = peak_kib * 1024
    array = text_bytes(files[shape, largest], largest)
    print(f"  {shape:>8} {ptype}: {peak / 2**20:.2f} MiB = text {array / 2**20:.2f} MiB "
          f"+ {(peak - array) / 2**20:.2f} MiB; {faults} page faults")
    targets.append(f"{shape} file, type {ptype}, peak memory: text "
                   f"+ {(peak - array) / 2**20:.2f} MiB "
                   f"<= + 4 MiB {verdict(peak <= array + MEMORY_SLACK)}")

  if not args.no_callgrind:
    print()
    print("instructions per row (callgrind, whole process):")
    for lines in sizes:
      for shape, ptype in CASES:
        if ptype != "l":
          continue
        ir = conversion_instructions(files[shape, lines], ptype)
        print(f"  {lines:>6} {shape:>8} {ptype}: {ir / lines:10.0f}")
    ir_sed = sed_instructions(files["lathe", largest])
    print(f"  {largest:>6} {'lathe':>8} sed: {ir_sed / largest:8.0f}")

  print()
  print("targets:")
  for line in targets:
    print("  " + line)


if __name__ == "__main__":
  main()
