#!/usr/bin/python3
"""Rewrites the JPEG of a DICOM file in the sequential DCT process (8 or 12 bits, Huffman coded) with
restart markers and/or one scan per component, keeping every quantised coefficient: the picture stays
exactly the same, only the layout of the entropy-coded data changes. New Huffman tables are made for
the new symbol counts (the algorithm of ITU-T T.81 Annex K.2, as libjpeg does). No DCMTK option makes
these layouts; the test data needs them.
    jpeg-rescan.py IN.dcm OUT.dcm [--restart N] [--separate-scans]
N counts MCUs. Single-frame files only."""
import argparse
import sys

import pydicom
from pydicom.encaps import decode_data_sequence, encapsulate

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
          13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52,
          45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]


def codes_of(bits, values):
    """{(length, code): symbol} and {symbol: (length, code)} of a table (T.81 Annex C)."""
    dec, enc = {}, {}
    code, k = 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            dec[(length, code)] = values[k]
            enc[values[k]] = (length, code)
            code += 1
            k += 1
        code <<= 1
    return dec, enc


class BitIn:
    def __init__(self, data):
        # Stuffing removed; restart markers noted by position.
        out, self.restarts, i = bytearray(), [], 0
        while i < len(data):
            b = data[i]
            if b == 0xFF and i + 1 < len(data):
                m = data[i + 1]
                if m == 0:
                    out.append(0xFF)
                    i += 2
                    continue
                if 0xD0 <= m <= 0xD7:
                    self.restarts.append(len(out))
                    i += 2
                    continue
            out.append(b)
            i += 1
        self.data, self.pos = bytes(out), 0

    def bit(self):
        byte = self.pos >> 3
        b = self.data[byte] if byte < len(self.data) else 0
        self.pos += 1
        return (b >> (7 - ((self.pos - 1) & 7))) & 1

    def bits(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | self.bit()
        return v

    def symbol(self, dec):
        code = 0
        for length in range(1, 17):
            code = (code << 1) | self.bit()
            if (length, code) in dec:
                return dec[(length, code)]
        sys.exit("bad Huffman code")

    def restart(self):
        self.pos = self.restarts.pop(0) * 8 if self.restarts else (self.pos + 7) & ~7


def extend(v, s):
    return v - (1 << s) + 1 if v < (1 << (s - 1)) else v


def category(v):
    return abs(v).bit_length()


def parse(jpeg):
    """Frame, quantisation segments, and every component's quantised blocks [row][column][64 zig-zag]."""
    pos, dqt, tables, frame, ri = 2, [], {}, None, 0
    while True:
        assert jpeg[pos] == 0xFF
        m = jpeg[pos + 1]
        if m == 0xFF:  # a fill byte
            pos += 1
            continue
        if m == 0xD9:
            break
        length = int.from_bytes(jpeg[pos + 2:pos + 4], "big")
        seg = jpeg[pos + 4:pos + 2 + length]
        pos += 2 + length
        if m == 0xDB:
            dqt.append(jpeg[pos - 2 - length:pos])
        elif m in (0xC0, 0xC1):
            p, y, x, nf = seg[0], int.from_bytes(seg[1:3], "big"), int.from_bytes(seg[3:5], "big"), seg[5]
            comps = [dict(id=seg[6 + 3 * i], h=seg[7 + 3 * i] >> 4, v=seg[7 + 3 * i] & 15, tq=seg[8 + 3 * i])
                     for i in range(nf)]
            hmax, vmax = max(c["h"] for c in comps), max(c["v"] for c in comps)
            mx, my = -(-x // (8 * hmax)), -(-y // (8 * vmax))
            for c in comps:
                c["bw"], c["bh"] = mx * c["h"], my * c["v"]
                c["w"], c["hgt"] = -(-x * c["h"] // hmax), -(-y * c["v"] // vmax)
                c["blocks"] = [[None] * c["bw"] for _ in range(c["bh"])]
            frame = dict(p=p, y=y, x=x, comps=comps, mx=mx, my=my, marker=m)
        elif m == 0xC4:
            q = 0
            while q < len(seg):
                tc, th = seg[q] >> 4, seg[q] & 15
                bits = list(seg[q + 1:q + 17])
                n = sum(bits)
                tables[(tc, th)] = codes_of(bits, list(seg[q + 17:q + 17 + n]))[0]
                q += 17 + n
        elif m == 0xDD:
            ri = int.from_bytes(seg[0:2], "big")
        elif m == 0xDA:
            ns = seg[0]
            scan = []
            for k in range(ns):
                c = next(c for c in frame["comps"] if c["id"] == seg[1 + 2 * k])
                scan.append((c, tables[(0, seg[2 + 2 * k] >> 4)], tables[(1, seg[2 + 2 * k] & 15)]))
            end = pos
            while not (jpeg[end] == 0xFF and jpeg[end + 1] not in (0,) + tuple(range(0xD0, 0xD8))):
                end += 1
            read_scan(BitIn(jpeg[pos:end]), frame, scan, ri)
            pos = end
    return frame, dqt


def mcu_blocks(frame, scan):
    """The blocks of each MCU of a scan, in order: lists of (component, row, column)."""
    if len(scan) == 1:
        c = scan[0]
        for by in range(-(-c["hgt"] // 8)):
            for bx in range(-(-c["w"] // 8)):
                yield [(c, by, bx)]
        return
    for my in range(frame["my"]):
        for mx in range(frame["mx"]):
            yield [(c, my * c["v"] + v, mx * c["h"] + h) for c in scan for v in range(c["v"]) for h in range(c["h"])]


def read_scan(bits, frame, scan, ri):
    comps = [s[0] for s in scan]
    tabs = {id(s[0]): (s[1], s[2]) for s in scan}
    pred = {id(c): 0 for c in comps}
    for n, mcu in enumerate(mcu_blocks(frame, comps)):
        if ri and n and n % ri == 0:
            bits.restart()
            pred = {id(c): 0 for c in comps}
        for c, by, bx in mcu:
            dc, ac = tabs[id(c)]
            blk = [0] * 64
            s = bits.symbol(dc)
            pred[id(c)] += extend(bits.bits(s), s) if s else 0
            blk[0] = pred[id(c)]
            k = 1
            while k < 64:
                rs = bits.symbol(ac)
                r, s = rs >> 4, rs & 15
                if s == 0:
                    if r != 15:
                        break
                    k += 16
                    continue
                k += r
                blk[k] = extend(bits.bits(s), s)
                k += 1
            c["blocks"][by][bx] = blk


def block_symbols(blk, pred):
    """(DC symbol and bits, AC symbols and bits) of one block."""
    diff = blk[0] - pred
    s = category(diff)
    dc = (s, diff if diff >= 0 else diff + (1 << s) - 1, s)
    ac, run = [], 0
    for k in range(1, 64):
        v = blk[k]
        if v == 0:
            run += 1
            continue
        while run > 15:
            ac.append((0xF0, 0, 0))
            run -= 16
        s = category(v)
        ac.append(((run << 4) | s, v if v >= 0 else v + (1 << s) - 1, s))
        run = 0
    if run:
        ac.append((0x00, 0, 0))
    return dc, ac


def scan_symbols(frame, comps, ri):
    """Per MCU interval, the symbols of every block: [[(component, dc, ac), ...], ...]."""
    intervals, pred = [[]], {id(c): 0 for c in comps}
    for n, mcu in enumerate(mcu_blocks(frame, comps)):
        if ri and n and n % ri == 0:
            intervals.append([])
            pred = {id(c): 0 for c in comps}
        for c, by, bx in mcu:
            blk = c["blocks"][by][bx] or [0] * 64
            dc, ac = block_symbols(blk, pred[id(c)])
            pred[id(c)] = blk[0]
            intervals[-1].append((c, dc, ac))
    return intervals


def optimal_table(freq):
    """bits[16] and values of a length-limited Huffman table for the symbol counts (T.81 K.2)."""
    freq = list(freq) + [1]  # a reserved symbol: no code is all ones
    codesize, others = [0] * 257, [-1] * 257
    while True:
        c1, v = -1, None
        for i in range(257):
            if freq[i] and (v is None or freq[i] <= v):
                v, c1 = freq[i], i
        c2, v = -1, None
        for i in range(257):
            if freq[i] and i != c1 and (v is None or freq[i] <= v):
                v, c2 = freq[i], i
        if c2 < 0:
            break
        freq[c1] += freq[c2]
        freq[c2] = 0
        codesize[c1] += 1
        while others[c1] >= 0:
            c1 = others[c1]
            codesize[c1] += 1
        others[c1] = c2
        codesize[c2] += 1
        while others[c2] >= 0:
            c2 = others[c2]
            codesize[c2] += 1
    bits = [0] * 33
    for i in range(257):
        if codesize[i]:
            bits[codesize[i]] += 1
    for i in range(32, 16, -1):
        while bits[i] > 0:
            j = i - 2
            while bits[j] == 0:
                j -= 1
            bits[i] -= 2
            bits[i - 1] += 1
            bits[j + 1] += 2
            bits[j] -= 1
    i = 16
    while bits[i] == 0:
        i -= 1
    bits[i] -= 1
    values = [j for i in range(1, 33) for j in range(256) if codesize[j] == i]
    return bits[1:17], values


class BitOut:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, v, n):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def write(frame, dqt, ri, separate):
    comps = frame["comps"]
    scans = [[c] for c in comps] if separate else [comps]
    out = bytearray(b"\xff\xd8")
    for seg in dqt:
        out += seg
    sof = bytearray([frame["p"]]) + frame["y"].to_bytes(2, "big") + frame["x"].to_bytes(2, "big") + bytes([len(comps)])
    for c in comps:
        sof += bytes([c["id"], (c["h"] << 4) | c["v"], c["tq"]])
    out += bytes([0xFF, frame["marker"]]) + (len(sof) + 2).to_bytes(2, "big") + sof
    if ri:
        out += b"\xff\xdd\x00\x04" + ri.to_bytes(2, "big")
    for scan in scans:
        intervals = scan_symbols(frame, scan, ri)
        fdc, fac = [0] * 256, [0] * 256
        for iv in intervals:
            for _, dc, ac in iv:
                fdc[dc[0]] += 1
                for a in ac:
                    fac[a[0]] += 1
        dht = bytearray()
        encs = []
        for tc, freq in ((0, fdc), (1, fac)):
            bits, values = optimal_table(freq)
            dht += bytes([tc << 4]) + bytes(bits) + bytes(values)
            encs.append(codes_of(bits, values)[1])
        out += b"\xff\xc4" + (len(dht) + 2).to_bytes(2, "big") + dht
        sos = bytearray([len(scan)])
        for c in scan:
            sos += bytes([c["id"], 0x00])
        sos += bytes([0, 63, 0])
        out += b"\xff\xda" + (len(sos) + 2).to_bytes(2, "big") + sos
        for k, iv in enumerate(intervals):
            if k:
                out += bytes([0xFF, 0xD0 + (k - 1) % 8])
            bo = BitOut()
            for _, dc, ac in iv:
                length, code = encs[0][dc[0]]
                bo.put(code, length)
                bo.put(dc[1], dc[2])
                for sym, v, s in ac:
                    length, code = encs[1][sym]
                    bo.put(code, length)
                    bo.put(v, s)
            bo.flush()
            out += bo.out
    out += b"\xff\xd9"
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--restart", type=int, default=0)
    ap.add_argument("--separate-scans", action="store_true")
    a = ap.parse_args()
    ds = pydicom.dcmread(a.src)
    frags = decode_data_sequence(ds.PixelData)
    jpeg = b"".join(frags)
    frame, dqt = parse(jpeg)
    new = write(frame, dqt, a.restart, a.separate_scans)
    ds.PixelData = encapsulate([new])
    ds["PixelData"].is_undefined_length = True
    ds.save_as(a.dst, write_like_original=False)


if __name__ == "__main__":
    main()
