#!/usr/bin/env python3
"""Writes a gzip tarball for the updater tests from a JSON list of entries.

Each entry: {"name": ..., "type": "file"|"dir"|"symlink"|"hardlink"|"fifo", "data": text,
"mode": int, "target": link target}. Names are written as given, so a test can make the
tarballs a hostile feed would send (absolute names, "..", links out of the folder).
"""
import io
import json
import sys
import tarfile


def main() -> None:
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    with tarfile.open(out, "w:gz", format=tarfile.GNU_FORMAT) as tar:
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


if __name__ == "__main__":
    main()
