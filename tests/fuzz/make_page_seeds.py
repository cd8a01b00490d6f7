#!/usr/bin/env python3
"""Seeds of the in-memory fuzz target from real files: for each table of a
file, the header page, the table's definition page (moved to page 1, its
continuation cut) and up to two of its data pages (pages 2 and 3, owner set
to 1), behind the engine byte (0 Access 97, 1 Access 2000-2010).

usage: make_page_seeds.py OUTDIR FILE...
"""
import os
import struct
import sys


def seeds_of(path):
    data = open(path, 'rb').read()
    if len(data) < 4096:
        return
    jet3 = data[20] == 0
    size = 2048 if jet3 else 4096
    if struct.unpack_from('<I', data, 62)[0] not in (0, 0x4EBC8AFB):
        return  # encoded pages: the in-memory target does not decode
    pages = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
    owners = {}
    for n, p in enumerate(pages[1:], 1):
        if p[0] == 1 and p[1] == 1:
            owners.setdefault(struct.unpack_from('<I', p, 4)[0], []).append(n)
    for n, p in enumerate(pages[1:], 1):
        if p[0] != 2 or p[1] != 1:
            continue
        tdef = bytearray(p)
        struct.pack_into('<I', tdef, 4, 0)
        out = [pages[0], bytes(tdef)]
        for d in owners.get(n, [])[:2]:
            dp = bytearray(pages[d])
            struct.pack_into('<I', dp, 4, 1)
            out.append(bytes(dp))
        if len(out) > 2:
            yield n, bytes([0 if jet3 else 1]) + b''.join(out)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for path in sys.argv[2:]:
        for n, seed in seeds_of(path):
            name = '%s-%d' % (os.path.basename(path), n)
            with open(os.path.join(outdir, name), 'wb') as f:
                f.write(seed)


if __name__ == '__main__':
    main()
