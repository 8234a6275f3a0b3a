# tests/lib: reads a binary 8-bit PPM (P6), as grim, ImageMagick and xwd's converters
# write it, for the tests' screen checks.
import sys


def read_ppm(path):
    """The picture at `path` as (width, height, pixels), three bytes R, G, B a pixel."""
    data = open(path, 'rb').read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at)
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b'P6' or fields[3] != b'255':
        sys.exit('%s is not an 8-bit PPM' % path)
    return int(fields[1]), int(fields[2]), data[at + 1:]
