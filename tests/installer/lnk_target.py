"""Prints the target path and the arguments of a Windows shortcut (.lnk),
one a line: what the Start menu starts."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x01:  # HasLinkTargetIDList
    at += 2 + struct.unpack_from("<H", data, at)[0]
target = ""
if flags & 0x02:  # HasLinkInfo
    size, header = struct.unpack_from("<II", data, at)
    base = struct.unpack_from("<I", data, at + 16)[0]
    if header >= 0x24:
        ubase = struct.unpack_from("<I", data, at + 28)[0]
        end = at + ubase
        while data[end:end + 2] != b"\0\0":
            end += 2
        target = data[at + ubase:end].decode("utf-16-le")
    else:
        target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
    at += size
unicode = flags & 0x80
strings = []
for bit in (0x04, 0x08, 0x10, 0x20):  # name, relative path, working dir, arguments
    if flags & bit:
        n = struct.unpack_from("<H", data, at)[0]
        at += 2
        width = 2 if unicode else 1
        raw = data[at:at + n * width]
        strings.append((bit, raw.decode("utf-16-le" if unicode else "latin-1")))
        at += n * width
args = dict(strings).get(0x20, "").rstrip("\0")
print(target)
print(args)
