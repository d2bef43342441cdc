"""A strict reader of ``.fseries`` files: every data line is six finite decimal numbers.

The file is a sequence of blocks of Fourier coefficients: a line starting with ``%`` is a
header and starts a new block, an empty (or blank) line ends one, and every other line holds
harmonic k of the current block as ``a_x b_x a_y b_y a_z b_z``. A line that is anything else
is an error naming the file and the line: dropping it would move every later harmonic down
by one and give a different curve.
"""

from __future__ import annotations

import os
import re
import stat
from pathlib import Path

import numpy as np

from ._checks import FloatArray

__all__ = ["largest_block", "read_blocks", "regular_file_bytes"]

_NUMBER = re.compile(rb"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
_COLUMNS = 6


def regular_file_bytes(path: Path, name: str = "path") -> bytes:
    """The contents of ``path``; ValueError naming ``name`` unless it is a regular file.

    The file is opened without blocking, so a FIFO with no writer is refused, not waited on;
    a device such as /dev/zero is refused before it is read.
    """
    fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    try:
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            raise ValueError(f"{name}: {str(path)!r} is not a regular file")
        with os.fdopen(fd, "rb") as stream:
            fd = -1
            return stream.read()
    finally:
        if fd >= 0:
            os.close(fd)


def read_blocks(path: Path, name: str = "path") -> list[FloatArray]:
    """Every non-empty block of the file, in order, as (H, 6) coefficient arrays."""
    blocks: list[FloatArray] = []
    rows: list[list[float]] = []

    def close() -> None:
        if rows:
            blocks.append(np.array(rows, dtype=np.float64))
            rows.clear()

    for number, raw in enumerate(regular_file_bytes(path, name).split(b"\n"), start=1):
        line = raw.strip()
        if not line or line.startswith(b"%"):
            close()
            continue
        fields = line.split()
        if len(fields) != _COLUMNS:
            raise ValueError(
                f"{name}: {str(path)!r} line {number}: expected {_COLUMNS} numbers "
                f"(a_x b_x a_y b_y a_z b_z), got {len(fields)} fields"
            )
        row = []
        for field in fields:
            value = float(field) if _NUMBER.fullmatch(field) else None
            if value is None or not np.isfinite(value):
                text = field.decode("utf-8", errors="replace")
                raise ValueError(
                    f"{name}: {str(path)!r} line {number}: {text!r} is not a finite decimal number"
                )
            row.append(value)
        rows.append(row)
    close()
    return blocks


def largest_block(path: Path, name: str = "path") -> FloatArray:
    """The block with the most harmonics (the first of equals); ValueError if there is none."""
    blocks = read_blocks(path, name)
    if not blocks:
        raise ValueError(f"{name}: no Fourier block in {str(path)!r}")
    return max(blocks, key=len)
