"""Seed corpora for the fuzz targets: small well-formed files of each kind, as the tests use.

make_seeds.py [--complete] OUT ROOT WIN32_TREE makes OUT/TARGET/ afresh. Some seeds are files of
the built Windows tree (module files, the property list, the layouts) or come from ImageMagick;
with --complete every one must be there (the tests replay them all), else a missing one is left
out.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

arguments = sys.argv[1:]
complete = "--complete" in arguments
if complete:
    arguments.remove("--complete")
out, root, win32 = arguments
shutil.rmtree(out, ignore_errors=True)
missing = []


def put_file(target, path):
    if os.path.exists(path):
        with open(path, "rb") as f:
            put(target, os.path.basename(path), f.read())
    else:
        missing.append(path)


def put(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def png(width, height, colour_type, depth=8, interlace=0, transparent=b""):
    samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]

    def rows(width, height):
        row = (width * samples * depth + 7) // 8
        return b"".join(b"\0" + bytes((x * 31 + y * 7) % 256 for x in range(row))
                        for y in range(height))

    # Interlaced data is the seven passes' reduced images one after the other (Adam7).
    passes = (((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
               (0, 1, 1, 2)) if interlace else ((0, 0, 1, 1),))
    raw = b""
    for x0, y0, dx, dy in passes:
        pass_width, pass_height = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if pass_width > 0 and pass_height > 0:
            raw += rows(pass_width, pass_height)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    body = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))
    if colour_type == 3:
        # An entry for every index the depth can hold, so that the seed is a picture.
        body += chunk(b"PLTE", bytes(i % 256 for i in range(3 << depth)))
    if transparent:
        body += chunk(b"tRNS", transparent)
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def bmp(width, height, bits, colours=0):
    row = (width * bits + 31) // 32 * 4
    pixels = bytes((i * 13) % (colours or 256) for i in range(row * height))
    palette = bytes(i % 256 for i in range(4 * colours))
    data_at = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", data_at + len(pixels), 0, 0, data_at)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 0, 0, colours,
                       0)
    return header + info + palette + pixels


def tga(width, height, kind, bits):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, bits, 0)
    pixel = bytes(range(bits // 8))
    if kind >= 8:
        data = (bytes([0x80 | (width - 1)]) + pixel) * height
    else:
        data = pixel * (width * height)
    return header + data


def pam(width, height, depth, tuple_type):
    header = f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL 255\n"
    return (header + f"TUPLTYPE {tuple_type}\nENDHDR\n").encode() + bytes(
        (i * 37) % 256 for i in range(width * height * depth))


images = {
    "grey.png": png(5, 4, 0), "rgb.png": png(6, 3, 2), "palette.png": png(4, 4, 3),
    "rgba.png": png(3, 3, 6), "interlaced.png": png(9, 9, 2, interlace=1), "bits.png": png(7, 2, 0, 1),
    "rgb.bmp": bmp(5, 3, 24), "rgba.bmp": bmp(4, 2, 32),
    "rgb.tga": tga(4, 3, 2, 24), "rle.tga": tga(5, 2, 10, 32), "grey.tga": tga(3, 3, 3, 8),
    "rgb.ppm": b"P6\n3 2\n255\n" + bytes(range(18)), "grey.pgm": b"P5\n# seed\n4 1\n255\n\1\2\3\4",
    # Every other layout the readers take: transparent colours, 16-bit and low-depth samples,
    # palettes, the plain and bitmap Netpbm kinds and PAM with its tuple types.
    "grey-alpha.png": png(4, 3, 4), "deep.png": png(3, 2, 2, 16),
    "grey-transparent.png": png(8, 4, 0, 4, transparent=b"\0\3"),
    "palette-transparent.png": png(5, 3, 3, 2, transparent=b"\0\x80"),
    "rgb-transparent.png": png(3, 3, 2, transparent=b"\0\0\0\x1f\0\x3e"),
    "palette.bmp": bmp(6, 2, 8, colours=4), "bits.bmp": bmp(9, 2, 1, colours=2),
    "plain.pbm": b"P1\n3 2\n1 0 1\n0 1 0\n", "plain.pgm": b"P2\n2 2\n100\n0 50\n100 25\n",
    "plain.ppm": b"P3\n2 1\n255\n255 0 0  0 255 0\n", "bits.pbm": b"P4\n9 2\n\xff\x80\x00\x7f",
    "deep.pgm": b"P5\n2 2\n65535\n" + bytes(range(8)),
    "rgba.pam": b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
    bytes(range(16)),
    "grey-alpha.pam": b"P7\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 4000\nTUPLTYPE GRAYSCALE_ALPHA\n"
    b"ENDHDR\n" + bytes(range(12)),
    "cmyk.pam": pam(2, 2, 4, "CMYK"), "lab.pam": pam(3, 1, 3, "LAB"),
    "five-planes.pam": pam(2, 1, 5, "MULTICHANNEL"),
    "duotone-alpha.pam": pam(2, 2, 2, "DUOTONE_ALPHA"),
}
formats = {".png": 0, ".bmp": 1, ".tga": 2, ".jpg": 3, ".ppm": 4, ".pgm": 4, ".pbm": 4,
           ".pam": 4}
# Baseline, progressive (the decoder's other path) and subsampled grey JPEG, from ImageMagick;
# and one subsampled of several rows of MCUs, without restart intervals (read in strips).
jpeg = os.path.join(out, "seed.jpg")
os.makedirs(out, exist_ok=True)
subsampled = ["-sampling-factor", "2x2", "-quality", "80"]
for name, size, options in (("gradient.jpg", "24x16", []),
                            ("progressive.jpg", "24x16", ["-interlace", "JPEG"]),
                            ("subsampled.jpg", "24x16", subsampled),
                            ("subsampled-rows.jpg", "24x48", subsampled)):
    if shutil.which("convert") and subprocess.run(
            ["convert", "-size", size, "gradient:red-blue", *options, jpeg],
            capture_output=True).returncode == 0:
        with open(jpeg, "rb") as f:
            images[name] = f.read()
        os.remove(jpeg)
    else:
        missing.append(name + " from ImageMagick's convert")
for name, data in images.items():
    put("image_reader", name, bytes([formats[os.path.splitext(name)[1]]]) + data)

put("action_file", "readme.json", b"""{"format": "krfhost action", "version": 1,
 "event": {"class": "Fltr", "id": "Vltn"}, "playInfo": 0,
 "descriptor": [{"key": "Rds ", "type": "doub", "value": 3.0},
  {"key": "Thsh", "type": "doub", "value": 25.0},
  {"key": "VlQy", "type": "enum", "enumType": "VlQy", "value": "VQLw"},
  {"key": "VlMd", "type": "enum", "enumType": "VlMd", "value": "VMNr"},
  {"key": "Cnt ", "type": "long", "value": -7}, {"key": "Flag", "type": "bool", "value": true},
  {"key": 1234, "type": "enum", "enumType": 5, "value": 4294967295}]}""")
put("action_file", "empty.json", b'{"format": "krfhost action", "version": 1, "event": '
    b'{"class": "Fltr", "id": "Vltn"}, "playInfo": -32768, "descriptor": []}')

put_file("property_list", os.path.join(win32, "resources", "generated", "pipl.bin"))
for module in ("bin/VELDRAN.KRF", "bin/faulty/FAULTC.KRF", "bin/PLUGIN.dll"):
    put_file("module_resources", os.path.join(win32, module))

# Layout resources are the script after a two-byte mark, as the resource generator writes them
# with their ids filled in.
layouts = os.path.join(win32, "resources", "generated")
for name in ("parameters.exvw", "about.exvw"):
    put_file("layout_script", os.path.join(layouts, name))

if missing and complete:
    sys.exit("make_seeds.py: seeds missing (build the Windows tree first: ./veltane build): " +
             ", ".join(missing))
