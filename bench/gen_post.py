#!/usr/bin/env python3
"""Writes post text files for the benchmark: DOS text (CR LF), entry lines `N. "text"`,
header lines `(name)`, a blank line behind every block, at most 79 characters a line.

    gen_post.py SHAPE LINES OUT

SHAPE is one of
  mill     old mill numbering: the canned text block 614-624 and the post processor
           menu 683-693 near the end of the file
  lathe    old lathe numbering: 683, 699, 2056, 2066 and 2320-2390 near the end
  front    the lathe blocks at the very start, so that each moves past nearly every row
  missing  none of the blocks of either conversion

The rest is filler: blocks of a header line, ten entries and a blank line, numbered in
ascending order across the whole 16-bit range (never inside a number range that a
conversion looks up or writes), so that the insertion rows of the new blocks fall early
in the file and the blocks that are found stand behind almost every row.
"""

import sys

# Text numbers a conversion looks up or writes: old and new first numbers with their runs.
RESERVED = [(584, 594), (614, 624), (683, 693), (699, 709), (2056, 2075), (2320, 2399),
            (10699, 10709), (11089, 11099), (12056, 12075), (12320, 12399)]

# The highest text number; filler numbers stay below it.
NUMBER_MAX = 32767

# Entries in a filler block; a filler block takes this plus a header and a blank line.
FILLER_ENTRIES = 10
FILLER_ROWS = FILLER_ENTRIES + 2

# Filler blocks behind the blocks of the shape, so they stand near the end, not at it.
TAIL_BLOCKS = 2

# Words for the entry texts, so lines differ in length as real prompts do.
WORDS = ["Feed", "rate", "spindle", "speed", "tool", "offset", "coolant", "dwell", "depth",
         "clearance", "plane", "retract", "thread", "pitch", "finish", "rough", "stock"]


def entry(number, text):
  """One entry line without its line end."""
  line = f'{number}. "{text}"'
  assert len(line) <= 79, line
  return line


def filler_text(number):
  """A prompt text that depends on the number alone."""
  count = 1 + number % 4
  words = [WORDS[(number * 7 + k * 3) % len(WORDS)] for k in range(count)]
  return " ".join(words).capitalize() + f" {number}:"


def old_block(first, count, header=None):
  """A block of the old numbering: its header line if any, entries, a blank line."""
  rows = [header] if header else []
  rows += [entry(first + k, f"Old text {first + k}") for k in range(count)]
  return rows + [""]


def shape_blocks(shape):
  """The rows of the blocks a shape holds in the old numbering."""
  if shape == "mill":
    return old_block(614, 11) + old_block(683, 11, "(post processor menu)")
  if shape in ("lathe", "front"):
    rows = old_block(683, 11, "(post processor menu)") + old_block(699, 11)
    rows += old_block(2056, 10) + old_block(2066, 10)
    for first in range(2320, 2400, 10):
      rows += old_block(first, 10)
    return rows
  if shape == "missing":
    return []
  raise ValueError(f"unknown shape: {shape}")


def reserved(first, last):
  """Whether the run first..last meets a reserved range."""
  return any(first <= hi and lo <= last for lo, hi in RESERVED)


def filler_bases(blocks):
  """First numbers of `blocks` filler blocks, ascending and spread over the range."""
  # Stepping over a reserved range costs at most its length and one block.
  free = NUMBER_MAX - sum(hi - lo + 1 + FILLER_ENTRIES for lo, hi in RESERVED) - FILLER_ENTRIES
  stride = max(FILLER_ENTRIES, free // max(blocks, 1))
  bases = []
  base = 1
  while len(bases) < blocks:
    if reserved(base, base + FILLER_ENTRIES - 1):
      base += 1
      continue
    bases.append(base)
    base += stride
  assert bases[-1] + FILLER_ENTRIES - 1 <= NUMBER_MAX, "too many filler blocks"
  return bases


def filler_block(base, rows):
  """A filler block of `rows` rows (at most FILLER_ROWS): header, entries, blank line."""
  if rows < 3:
    return [""] * rows
  entries = [entry(base + k, filler_text(base + k)) for k in range(rows - 2)]
  return [f"(group {base})"] + entries + [""]


def post_lines(shape, lines):
  """The lines of a file of `shape` with exactly `lines` lines (without line ends)."""
  blocks = shape_blocks(shape)
  if shape == "front":
    filler = lines - len(blocks)
    filler_blocks = -(-filler // FILLER_ROWS)
    rows = list(blocks)
    for i, base in enumerate(filler_bases(filler_blocks)):
      rows += filler_block(base, min(FILLER_ROWS, filler - i * FILLER_ROWS))
    assert len(rows) == lines
    return rows
  head = lines - len(blocks) - TAIL_BLOCKS * FILLER_ROWS
  if head < 0:
    raise ValueError(f"{lines} lines are too few for shape {shape}")
  head_blocks = -(-head // FILLER_ROWS)
  bases = filler_bases(head_blocks + TAIL_BLOCKS)
  rows = []
  for i in range(head_blocks):
    rows += filler_block(bases[i], min(FILLER_ROWS, head - i * FILLER_ROWS))
  rows += blocks
  for base in bases[head_blocks:]:
    rows += filler_block(base, FILLER_ROWS)
  assert len(rows) == lines
  return rows


def write_post(shape, lines, path):
  """Writes the file of `shape` with `lines` lines to `path` as DOS text."""
  with open(path, "wb") as out:
    out.write("".join(row + "\r\n" for row in post_lines(shape, lines)).encode("ascii"))


def main(argv):
  if len(argv) != 4:
    sys.stderr.write(__doc__)
    return 2
  write_post(argv[1], int(argv[2]), argv[3])
  return 0


if __name__ == "__main__":
  sys.exit(main(sys.argv))
