#!/usr/bin/env python3
"""Writes a gzip tarball for the updater tests from a JSON list of entries.

Each entry: {"name": ..., "type": "file"|"dir"|"symlink"|"hardlink"|"fifo", "data": text,
"mode": int, "target": link target}. Names are written as given, so a test can make the
tarballs a hostile feed would send (absolute names, "..", links out of the folder).

An optional third argument, a JSON object, changes the form: "format": "pax" writes pax headers,
"cut_tar": n keeps the first n bytes of the tar data (then compressed whole), "cut_gzip": n the
first n bytes of the compressed file: packages whose data ends early.
"""
import gzip
import io
import json
import sys
import tarfile


def main() -> None:
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    form = json.loads(sys.argv[3]) if len(sys.argv) > 3 else {}
    tar_format = tarfile.PAX_FORMAT if form.get("format") == "pax" else tarfile.GNU_FORMAT
    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w", format=tar_format) as tar:
        for e in spec:
            info = tarfile.TarInfo(e["name"])
            info.mode = e.get("mode", 0o755 if e["type"] == "dir" else 0o644)
            kind = e["type"]
            data = e.get("data", "").encode()
            if kind == "file":
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
                continue
            info.type = {"dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE,
                         "fifo": tarfile.FIFOTYPE}[kind]
            info.linkname = e.get("target", "")
            tar.addfile(info)
    raw = tar_bytes.getvalue()
    if "cut_tar" in form:
        raw = raw[: form["cut_tar"]]
    packed = gzip.compress(raw)
    if "cut_gzip" in form:
        packed = packed[: form["cut_gzip"]]
    with open(out, "wb") as f:
        f.write(packed)


if __name__ == "__main__":
    main()
