"""Write vkt's knot table, python/vkt/data/knot_table.tsv.gz, from KnotInfo.

For every prime knot up to 12 crossings in KnotInfo (package `database_knotinfo`, installed by
the bench and test dependency groups) the Alexander polynomial, the Jones polynomial, the
determinant and the signature are computed by vkt's own code from KnotInfo's PD code, checked
against KnotInfo's published columns (the script stops on any difference), and written beside
KnotInfo's hyperbolic volume and its amphichirality. The unknot 0_1 comes first.

Run from the repository root after `make test` has built the package:
    .venv/bin/python tools/make_knot_table.py
The gzip stream carries no time stamp, so the same inputs give the same bytes.
"""

import gzip
import io
import json
import sys
from importlib.metadata import version
from pathlib import Path

import database_knotinfo

from vkt import _native

OUT = Path(__file__).resolve().parent.parent / "python" / "vkt" / "data" / "knot_table.tsv.gz"
MAX_CROSSINGS = 12
COLUMNS = (
    "name", "crossings", "determinant", "signature", "alexander", "jones", "volume", "amphichiral",
)  # fmt: skip


def knotinfo_rows():
    """KnotInfo's prime knots up to MAX_CROSSINGS crossings, in KnotInfo's order."""
    for row in database_knotinfo.link_list():
        name = row.get("name", "")
        number = row.get("crossing_number", "")
        if "_" in name and number.isdigit() and int(number) <= MAX_CROSSINGS:
            yield row


def polynomial_vector(text):
    """KnotInfo's polynomial vector [lowest exponent, highest exponent, coefficients...]."""
    values = json.loads(text)
    if not isinstance(values, list):
        return 0, [values]
    return values[0], values[2:]


def table_line(row):
    name = row["name"]
    if name == "0_1":
        alexander, (jones_low, jones), determinant, signature = [1], (0, [1]), 1, 0
    else:
        pd = json.loads(row["pd_notation"])
        alexander = _native.alexander_polynomial(pd)
        jones_low, jones = _native.jones_polynomial(pd)
        determinant = _native.knot_determinant(pd)
        signature = _native.knot_signature(pd)
        published = polynomial_vector(row["alexander_polynomial_vector"])[1]
        if alexander != published:
            sys.exit(
                f"{name}: Alexander polynomial {alexander} differs from KnotInfo's {published}"
            )
        published = polynomial_vector(row["jones_polynomial_vector"])
        if (jones_low, jones) != published:
            sys.exit(
                f"{name}: Jones polynomial {(jones_low, jones)} differs from KnotInfo's {published}"
            )
        if determinant != int(row["determinant"]):
            sys.exit(
                f"{name}: determinant {determinant} differs from KnotInfo's {row['determinant']}"
            )
        if signature != int(row["signature"]):
            sys.exit(f"{name}: signature {signature} differs from KnotInfo's {row['signature']}")
    volume = row["volume"] or "0"
    float(volume)  # a number, or the script stops here
    amphichiral = int(name == "0_1" or "amphicheiral" in row["symmetry_type"])
    return "\t".join(
        (
            name,
            row["crossing_number"],
            str(determinant),
            str(signature),
            ",".join(map(str, alexander)),
            f"{jones_low}:" + ",".join(map(str, jones)),
            volume,
            str(amphichiral),
        )
    )


def main():
    lines = [table_line(row) for row in knotinfo_rows()]
    header = (
        f"# vkt knot table: the {len(lines)} prime knots up to {MAX_CROSSINGS} crossings of "
        f"KnotInfo (database_knotinfo {version('database_knotinfo')}). Alexander (symmetric, "
        "lowest power first), Jones (lowest exponent: coefficients), determinant and signature "
        "computed by vkt from KnotInfo's PD codes and checked against KnotInfo's columns; "
        "volume and amphichirality "
        "from KnotInfo. Names carry KnotInfo's chirality (its PD code). "
        "Made by tools/make_knot_table.py.\n"
    )
    text = header + "\t".join(COLUMNS) + "\n" + "\n".join(lines) + "\n"
    buffer = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buffer, mtime=0, compresslevel=9) as out:
        out.write(text.encode("ascii"))
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_bytes(buffer.getvalue())
    print(f"wrote {len(lines)} knots to {OUT} ({OUT.stat().st_size} bytes)")


if __name__ == "__main__":
    main()
