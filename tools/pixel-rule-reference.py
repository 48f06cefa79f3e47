#!/usr/bin/python3
"""Writes the grey picture a frame must show by the display rule, computed with numpy from pydicom's
stored values, as an 8-bit PGM; or, with --compare, prints how far a reference PGM (DCMTK's) lies from it.

    tools/pixel-rule-reference.py IN.dcm OUT.pgm [FRAME]           FRAME: 0 is the first
    tools/pixel-rule-reference.py --compare IN.dcm REF.pgm [FRAME]     fails above 1 apart

The rule: stored value (pydicom's array: masked to Bits Stored, sign-extended when Pixel Representation
is 1) -> Modality LUT Sequence, or Rescale Slope / Intercept (top level, else the frame's item of the
Per-frame Functional Groups Sequence, else the Shared one: Pixel Value Transformation Sequence) ->
VOI: the first Window Center / Width (same places: Frame VOI LUT Sequence) by its VOI LUT Function,
LINEAR (PS3.3 C.11.2.1.2.1), LINEAR_EXACT (C.11.2.1.3.2) or SIGMOID (C.11.2.1.3.1); without a window
the first item of the VOI LUT Sequence; with neither no VOI -> the frame's lowest result to black,
its highest to white -> inverted for MONOCHROME1 or Presentation LUT Shape INVERSE -> rounded to the
nearest of 0 .. 255. LUT input below the first mapped value takes the first entry, above the last
entry the last (PS3.3 C.11.1.1, C.11.2.1.1); 0 entries in a descriptor mean 65536.
"""
import sys

import numpy as np
import pydicom


def lut(item, signed_input):
    entries, first, bits = (int(v) for v in item.LUTDescriptor)
    entries = entries or 65536
    if signed_input and first >= 32768:  # first mapped written as US: the same 16 bits as SS
        first -= 65536
    data = item["LUTData"]
    if data.VR in ("OW", "OB") or isinstance(data.value, bytes):
        raw = bytes(data.value)
        if bits == 8 and len(raw) < 2 * entries:  # 8-bit entries packed two to a word
            table = np.frombuffer(raw, dtype=np.uint8)
        else:
            table = np.frombuffer(raw, dtype="<u2")
    else:
        table = np.asarray(data.value if isinstance(data.value, (list, pydicom.multival.MultiValue))
                           else [data.value], dtype=np.int64)
    return first, table[:entries].astype(np.float64)


def look_up(x, first, table):
    i = np.clip(np.floor(x - first).astype(np.int64), 0, len(table) - 1)
    return table[i]


def from_groups(ds, frame, group_seq, attr):
    """The item of sequence `group_seq` in the frame's functional groups (per-frame first, then shared)."""
    for fg in ("PerFrameFunctionalGroupsSequence", "SharedFunctionalGroupsSequence"):
        if fg not in ds:
            continue
        items = ds[fg].value
        item = items[frame if fg.startswith("PerFrame") else 0] if items else None
        if item is not None and group_seq in item and item[group_seq].value and attr in item[group_seq].value[0]:
            return item[group_seq].value[0]
    return None


def first_value(v):
    return float(v[0]) if isinstance(v, (list, pydicom.multival.MultiValue)) else float(v)


def picture(ds, frame):
    arr = ds.pixel_array
    if int(ds.get("NumberOfFrames", 1)) > 1:
        arr = arr[frame]
    x = arr.astype(np.float64)
    signed = int(ds.PixelRepresentation) == 1

    # Modality
    if "ModalityLUTSequence" in ds:
        first, table = lut(ds.ModalityLUTSequence[0], signed)
        x = look_up(x, first, table)
    else:
        src = ds if "RescaleSlope" in ds else from_groups(ds, frame, "PixelValueTransformationSequence",
                                                          "RescaleSlope")
        if src is not None:
            x = x * float(src.RescaleSlope) + float(src.RescaleIntercept)

    # VOI
    src = ds if "WindowCenter" in ds else from_groups(ds, frame, "FrameVOILUTSequence", "WindowCenter")
    if src is not None:
        c = first_value(src.WindowCenter)
        w = first_value(src.WindowWidth)
        function = str(src.get("VOILUTFunction", ds.get("VOILUTFunction", "LINEAR"))).upper()
        if function == "SIGMOID":
            x = 1 / (1 + np.exp(-4 * (x - c) / w))
        elif function == "LINEAR_EXACT":
            x = np.where(x <= c - w / 2, 0.0, np.where(x > c + w / 2, 1.0, (x - c) / w + 0.5))
        else:
            lo, hi = c - 0.5 - (w - 1) / 2, c - 0.5 + (w - 1) / 2
            x = np.where(x <= lo, 0.0, np.where(x > hi, 1.0, (x - (c - 0.5)) / (w - 1) + 0.5))
    elif "VOILUTSequence" in ds:
        first, table = lut(ds.VOILUTSequence[0], x.min() < 0)
        x = look_up(x, first, table)

    # The stretch, then inversion
    lo, hi = x.min(), x.max()
    t = (x - lo) / (hi - lo) if hi > lo else np.zeros_like(x)
    if ds.PhotometricInterpretation == "MONOCHROME1" or str(ds.get("PresentationLUTShape", "")) == "INVERSE":
        t = 1 - t
    return np.floor(t * 255 + 0.5).astype(np.uint8)


def read_pgm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[at + 1:at + 1 + w * h], dtype=np.uint8).reshape(h, w)


if __name__ == "__main__":
    args = sys.argv[1:]
    compare = args[:1] == ["--compare"]
    if compare:
        args = args[1:]
    ds = pydicom.dcmread(args[0])
    frame = int(args[2]) if len(args) > 2 else 0
    pic = picture(ds, frame)
    if compare:
        ref = read_pgm(args[1])
        if ref.shape != pic.shape:
            print(f"{args[1]}: size {ref.shape} against the rule's {pic.shape}")
            sys.exit(1)
        d = np.abs(ref.astype(int) - pic.astype(int))
        print(f"{args[1]}: max difference {d.max()} ({np.count_nonzero(d)} of {d.size} samples differ)")
        sys.exit(1 if d.max() > 1 else 0)
    else:
        with open(args[1], "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (pic.shape[1], pic.shape[0]) + pic.tobytes())
