#!/usr/bin/env python3
"""Where the bytes of PlatformConsole.efi go: by section and by source folder, raw and compressed
with LZMA as a firmware volume's compressed section would hold them.

Sections come from the PE headers (llvm-readobj). Source folders come from the link: the image is
linked with whole-program LTO, so both maps name one merged object; lld's map (/lldmap) gives
every input section's address and size, link.exe's form (/map) the decorated name of each symbol
at an address, and the objects' own symbol tables (llvm-nm on the LTO bitcode) say which source
file defined each decorated name. A piece of code counts for the folder of the function it ended
up in: a function -Oz inlined into its only caller counts for the caller's folder.

usage: image_size.py BUILD_DIR [--check]
"""

import lzma
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

IMAGE = "PlatformConsole.efi"
OBJECTS = "CMakeFiles/pcm_image_objects.dir"
# Python's LZMA "alone" format (xz --format=lzma -9), the stream an LZMA-compressed section of a
# firmware volume holds; its 13-byte header is counted.
LZMA_FILTERS = dict(format=lzma.FORMAT_ALONE, preset=9)
UNATTRIBUTED = "(not traced to an object: compiler-made)"
SHARED = "(inline code and constants of shared headers)"


def lzma_size(data):
    return len(lzma.compress(bytes(data), **LZMA_FILTERS)) if data else 0


def tool(*names):
    for name in names:
        if found := shutil.which(name):
            return found
    sys.exit(f"size: none of {', '.join(names)} is installed (scripts/bootstrap.sh installs llvm)")


def pe_sections(readobj, image):
    """SizeOfHeaders, the entry point's address and each section's name, address, memory size, file offset and file size."""
    text = subprocess.run([readobj, "--file-headers", "--sections", image], check=True, capture_output=True,
                          text=True).stdout
    headers = int(re.search(r"SizeOfHeaders: (\d+)", text).group(1))
    entry = int(re.search(r"AddressOfEntryPoint: (0x[0-9A-Fa-f]+)", text).group(1), 16)
    sections = []
    for block in text.split("Section {")[1:]:
        field = lambda name: re.search(rf"{name}: (\S+)", block).group(1)
        sections.append({
            "name": field("Name"),
            "address": int(field("VirtualAddress"), 16),
            "memory": int(field("VirtualSize"), 16),
            "offset": int(field("PointerToRawData"), 16),
            "file": int(field("RawDataSize")),
        })
    return headers, entry, sections


def input_sections(lld_map):
    """(address, size) of every input section lld placed, from its map."""
    pieces = []
    with open(lld_map) as lines:
        for line in lines:
            match = re.match(r"^([0-9a-f]{8}) ([0-9a-f]{8}) +\d+ +\S.*:\(\S+\)$", line)
            if match and int(match.group(2), 16):
                pieces.append((int(match.group(1), 16), int(match.group(2), 16)))
    return pieces


def names_by_address(names_map):
    """Decorated names at each address (relative to the image base), from the link.exe-form map."""
    names = defaultdict(list)
    base = None
    with open(names_map) as lines:
        for line in lines:
            if base is None:
                match = re.search(r"Preferred load address is ([0-9a-fA-F]+)", line)
                if match:
                    base = int(match.group(1), 16)
                continue
            match = re.match(r"^ [0-9a-fA-F]{4}:[0-9a-fA-F]{8} +(\S+) +([0-9a-fA-F]{16}) ", line)
            if match:
                names[int(match.group(2), 16) - base].append(match.group(1))
    return names


def folders_by_name(nm, build_dir):
    """The source folders (src/boot, ...) defining each decorated name, from the objects."""
    strong, weak = defaultdict(set), defaultdict(set)
    root = os.path.join(build_dir, OBJECTS)
    for directory, _, files in os.walk(root):
        for file in files:
            if not file.endswith(".obj"):
                continue
            path = os.path.join(directory, file)
            folder = os.path.dirname(os.path.normpath(os.path.relpath(path, root)))
            listing = subprocess.run([nm, "--defined-only", path], check=True, capture_output=True,
                                     text=True).stdout
            for line in listing.splitlines():
                kind, symbol = line.split()[-2:]
                # An inline function or constant of a header is defined (weakly) wherever it is
                # used; a strong definition names the one file that holds it.
                (weak if kind in "WwVv" else strong)[symbol].add(folder)
    return {symbol: strong.get(symbol) or weak[symbol] for symbol in set(strong) | set(weak)}


def folder_of(names, folders):
    found = set()
    for name in names:
        # A function's local constants are named after it: __const.<function>.<constant>.
        match = re.match(r"^__const\.(\?.*@Z)\.[^.]+$", name)
        found |= folders.get(match.group(1) if match else name, set())
    if not found:
        return UNATTRIBUTED
    return found.pop() if len(found) == 1 else SHARED


def file_bytes(image, sections, address, size):
    """The bytes of [address, address + size) the file holds (none for zero-filled memory)."""
    for section in sections:
        start, end = section["address"], section["address"] + min(section["file"], section["memory"])
        low, high = max(address, start), min(address + size, end)
        if low < high:
            return image[section["offset"] + low - start:section["offset"] + high - start]
    return b""


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__.strip().splitlines()[-1])
    build_dir = sys.argv[1]
    image_path = os.path.join(build_dir, IMAGE)
    with open(image_path, "rb") as file:
        image = file.read()
    headers, entry, sections = pe_sections(tool("llvm-readobj", "llvm-readobj-14"), image_path)
    pieces = input_sections(image_path[:-4] + ".map")
    names = names_by_address(image_path[:-4] + ".names.map")
    folders = folders_by_name(tool("llvm-nm", "llvm-nm-14"), build_dir)

    print(f"{IMAGE}: {len(image)} bytes, {lzma_size(image)} LZMA-compressed (xz --format=lzma -9, "
          "as a firmware volume's LZMA section holds it)")
    print()
    print(f"{'by section (PE headers)':<48} {'memory':>8} {'file':>8} {'LZMA':>8}")
    rows = [("headers", headers, image[:headers])]
    rows += [(s["name"], s["memory"], image[s["offset"]:s["offset"] + s["file"]]) for s in sections]
    for name, memory, data in rows:
        print(f"  {name:<46} {memory:>8} {len(data):>8} {lzma_size(data):>8}")
    section_total = sum(len(data) for _, _, data in rows)
    print(f"  {'total':<46} {'':>8} {section_total:>8}")

    by_folder = defaultdict(bytearray)
    placed = 0
    entry_folder = None
    for address, size in sorted(pieces):
        data = file_bytes(image, sections, address, size)
        inside = [n for a, ns in names.items() if address <= a < address + size for n in ns]
        folder = folder_of(names.get(address, inside), folders)
        by_folder[folder] += data
        placed += len(data)
        if address <= entry < address + size:
            entry_folder = folder
    linker_made = {s["name"] for s in sections} - {"." + n for n in ("text", "data")}
    contents = sum(s["file"] for s in sections if s["name"] not in linker_made)
    print()
    print(f"{'by source folder (link maps, objects)':<48} {'':>8} {'file':>8} {'LZMA':>8}")
    for folder in sorted(by_folder, key=lambda f: (f.startswith("("), f)):
        print(f"  {folder:<46} {'':>8} {len(by_folder[folder]):>8} {lzma_size(by_folder[folder]):>8}")
    others = [("(alignment padding in .text and .data)", contents - placed), ("(headers)", headers)]
    others += [(f"({name}, made by the linker)", s["file"]) for s in sections for name in [s["name"]]
               if name in linker_made]
    for name, size in others:
        print(f"  {name:<46} {'':>8} {size:>8}")
    folder_total = placed + sum(size for _, size in others)
    print(f"  {'total':<46} {'':>8} {folder_total:>8}")
    print()
    print("A folder's LZMA figure is its bytes compressed on their own: the figures add up to more "
          "than the whole image compressed, which shares one dictionary.")

    if len(sys.argv) == 3:
        problems = []
        for what, total in (("sections", section_total), ("folders", folder_total)):
            if total != len(image):
                problems.append(f"the {what} add up to {total} bytes, the image has {len(image)}")
        # The two maps and the objects joined: the code at the entry point counts for the folder
        # whose object defines the entry point.
        defining = folders.get("DriverEntry", set())
        if entry_folder is None or {entry_folder} != defining:
            problems.append(f"the entry point counts for {entry_folder}, but {sorted(defining)} defines it")
        if problems:
            sys.exit("size: " + "; ".join(problems))


if __name__ == "__main__":
    main()
