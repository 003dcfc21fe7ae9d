#!/usr/bin/env python3
"""Checks the driver's firmware files with UEFIExtract, an independent parser of PI volumes.

usage: check_firmware_files.py UEFIEXTRACT FFS_TOOL TABLE IMAGE VOLUME WORK_DIR UI VERSION FILE_ENTRY...

UEFIExtract unpacks VOLUME; what it reports must be what the table of shared values (TABLE, read
here with Python's own TOML reader) asks of each FILE_ENTRY: the file's GUID and type, its
sections in order, each dependency expression as the GUIDs it pushes, the PE32 section's body
byte for byte IMAGE, the user interface name UI and the version VERSION, and no complaint about
a checksum or the format.

The checks must also fail: volumes made on purpose with a changed file GUID, a changed
dependency expression and a changed image (all with sound checksums, built by FFS_TOOL from an
edited copy of the table), and one with a byte of a file overwritten after its checksum was
taken, must each be refused for that reason.
"""

import re
import shutil
import subprocess
import sys
import tomllib
from pathlib import Path

FILE_SYSTEM2 = "8C8CE578-8A3D-4F1C-9935-896185C32DD3"
# UEFIExtract looks for the reset vector's file in every image; only a platform's boot volume
# has one, and this volume is not that.
NOT_A_BOOT_VOLUME = "parse: not a single Volume Top File is found, the image may be corrupted"
FILE_TYPES = {False: ("DXE driver", "07h"), True: ("Combined SMM/DXE", "0Ch")}


def table_entries(table_text):
    return {entry["name"]: entry for entry in tomllib.loads(table_text)["value"]}


def expected_files(entries, names, image, ui, version):
    """What each firmware file must hold, by its GUID."""
    files = {}
    for name in names:
        entry = entries[name]
        combined = "smm_depex" in entry
        sections = [("DXE dependency", expression(entries, entry["depex"]))]
        if combined:
            sections.append(("MM dependency", expression(entries, entry["smm_depex"])))
        sections += [("PE32 image", image), ("UI", ui), ("Version", version)]
        files[entry["value"]] = (name, FILE_TYPES[combined], sections)
    return files


def expression(entries, names):
    """The expression as UEFIExtract parses it: every GUID pushed and ANDed with the ones before."""
    lines = []
    for index, name in enumerate(names):
        lines.append("PUSH " + entries[name]["value"])
        if index > 0:
            lines.append("AND")
    return lines + ["END"]


def info(directory):
    """The fields of an item's info.txt; a field's lines after its name form its value. A name
    given again is numbered: a file's "Type" is the kind of item, its "Type 2" the type code."""
    fields = {}
    key = None
    for line in (directory / "info.txt").read_text(errors="replace").splitlines():
        match = re.match(r"^([A-Za-z][A-Za-z0-9 ]*): ?(.*)$", line)
        if match:
            key = match.group(1)
            number = 2
            while key in fields:
                key = "%s %d" % (match.group(1), number)
                number += 1
            fields[key] = match.group(2)
        elif key is not None:
            fields[key] = (fields[key] + "\n" + line).strip()
    return fields


def items(directory):
    """The unpacked items under a directory, in the order UEFIExtract numbered them."""
    found = [d for d in directory.iterdir() if d.is_dir() and re.match(r"^\d+ ", d.name)]
    return sorted(found, key=lambda d: int(d.name.split(" ", 1)[0]))


def problems_of(uefiextract, volume, work, files):
    """Everything UEFIExtract's reading of the volume disagrees with, one problem a line."""
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    copy = work / volume.name
    shutil.copyfile(volume, copy)
    run = subprocess.run([uefiextract, copy.name, "all"], cwd=work, capture_output=True, text=True)
    problems = ["UEFIExtract: " + line for line in (run.stdout + run.stderr).splitlines()
                if line.strip() and line != NOT_A_BOOT_VOLUME]
    if run.returncode != 0:
        problems.append("UEFIExtract exited with %d" % run.returncode)
    dump = work / (copy.name + ".dump")
    volumes = items(dump) if dump.is_dir() else []
    if len(volumes) != 1:
        return problems + ["%d volumes found instead of one" % len(volumes)]
    fv = info(volumes[0])
    for field, wanted in (("FileSystem GUID", FILE_SYSTEM2), ("Signature", "_FVH"), ("Erase polarity", "1")):
        if fv.get(field) != wanted:
            problems.append("volume: %s is %r, not %r" % (field, fv.get(field), wanted))
    if not fv.get("Checksum", "").endswith(", valid"):
        problems.append("volume: checksum %r" % fv.get("Checksum"))
    found = {}
    for item in items(volumes[0]):
        fields = info(item)
        if fields.get("Type") == "File":
            found[fields.get("File GUID")] = (item, fields)
    if len(found) != len(files):
        problems.append("volume: %d files, not %d" % (len(found), len(files)))
    for guid, (name, file_type, sections) in files.items():
        if guid not in found:
            problems.append("%s: no file named %s" % (name, guid))
            continue
        problems += file_problems(name, file_type, sections, *found[guid])
    return problems


def file_problems(name, file_type, sections, item, fields):
    problems = []
    subtype, type_code = file_type
    if (fields.get("Subtype"), fields.get("Type 2")) != (subtype, type_code):
        problems.append("%s: a %s file (%s), not a %s (%s)" % (name, fields.get("Subtype"), fields.get("Type 2"),
                                                                subtype, type_code))
    for checksum in ("Header checksum", "Data checksum"):
        if not fields.get(checksum, "").endswith(", valid"):
            problems.append("%s: %s %r" % (name, checksum.lower(), fields.get(checksum)))
    # A file of a volume of erase polarity 1 that is complete and valid stores its state inverted.
    if fields.get("State") != "F8h":
        problems.append("%s: state %r, not F8h" % (name, fields.get("State")))
    found = [(info(section), section) for section in items(item)]
    kinds = [section_fields.get("Subtype") for section_fields, _ in found]
    wanted_kinds = [kind for kind, _ in sections]
    if kinds != wanted_kinds:
        return problems + ["%s: sections %s, not %s" % (name, kinds, wanted_kinds)]
    for (kind, wanted), (section_fields, section) in zip(sections, found):
        if kind.endswith("dependency"):
            pushed = section_fields.get("Parsed expression", "").splitlines()
            if pushed != wanted:
                problems.append("%s: %s expression %s, not %s" % (name, kind, pushed, wanted))
        elif kind == "PE32 image":
            if (section / "body.bin").read_bytes() != wanted:
                problems.append("%s: the PE32 section's body is not the image" % name)
        elif kind == "UI":
            if section_fields.get("Text") != wanted:
                problems.append("%s: user interface name %r, not %r" % (name, section_fields.get("Text"), wanted))
        elif section_fields.get("Version string") != wanted:
            problems.append("%s: version %r, not %r" % (name, section_fields.get("Version string"), wanted))
    return problems


def build_volume(ffs_tool, names, table_text, image, ui, version, work):
    """A volume of the files the table names, built by the firmware file tool."""
    work.mkdir(parents=True, exist_ok=True)
    table = work / "table.toml"
    table.write_text(table_text)
    image_file = work / "image.efi"
    image_file.write_bytes(image)
    files = []
    for name in names:
        files.append(str(work / (name + ".ffs")))
        subprocess.run([ffs_tool, "file", str(table), name, "--pe32", str(image_file), "--ui", ui,
                        "--version", version, "-o", files[-1]], check=True)
    volume = work / "volume.fv"
    subprocess.run([ffs_tool, "volume", *files, "-o", str(volume)], check=True)
    return volume


def edited_once(text, old, new):
    if old not in text:
        raise SystemExit("check_firmware_files: %r is not in the table" % old)
    return text.replace(old, new, 1)


def negative_cases(table_text, entries, names, image):
    """Each: what is changed, the table and image to build from, and the pattern of the problems
    it must cause (at least one, and none of another kind)."""
    first = names[0]
    guid = entries[first]["value"]
    other_guid = guid[:-1] + ("0" if guid[-1] != "0" else "1")
    depex = entries[first]["depex"]
    stranger = next(name for name, entry in entries.items()
                    if "protocol" in entry.get("role", []) and name not in depex)
    depex_line = "depex = [" + ", ".join('"%s"' % name for name in depex) + "]"
    changed_depex = depex_line.replace('"%s"' % depex[-1], '"%s"' % stranger)
    changed_image = bytearray(image)
    changed_image[len(image) // 2] ^= 0x01
    return [
        ("a changed file GUID", edited_once(table_text, '"%s"' % guid, '"%s"' % other_guid), image,
         re.escape("%s: no file named %s" % (first, guid))),
        ("a changed dependency expression", edited_once(table_text, depex_line, changed_depex), image,
         re.escape("%s: DXE dependency expression" % first)),
        ("a changed image", table_text, bytes(changed_image), r"\w+: the PE32 section's body is not the image"),
    ]


def refused_as(refusals, pattern, consequences=None):
    """Whether the problems name `pattern`, and otherwise only its `consequences`."""
    allowed = pattern if consequences is None else "(%s)|(%s)" % (pattern, consequences)
    return (any(re.match(pattern, problem) for problem in refusals) and
            all(re.match(allowed, problem) for problem in refusals))


def main(argv):
    if len(argv) < 10:
        raise SystemExit(__doc__)
    uefiextract, ffs_tool, table_path, image_path, volume, work, ui, version = argv[1:9]
    names = argv[9:]
    work = Path(work)
    table_text = Path(table_path).read_text()
    entries = table_entries(table_text)
    image = Path(image_path).read_bytes()
    files = expected_files(entries, names, image, ui, version)

    failed = False
    problems = problems_of(uefiextract, Path(volume), work / "volume", files)
    for problem in problems:
        print("FAIL " + problem)
    failed |= bool(problems)
    print("%s the volume: %d files as the table has them" % ("FAIL" if problems else "ok", len(files)))

    for index, (what, text, built_image, wanted) in enumerate(negative_cases(table_text, entries, names, image)):
        case = work / ("negative-%d" % index)
        built = build_volume(ffs_tool, names, text, built_image, ui, version, case / "build")
        refusals = problems_of(uefiextract, built, case / "extract", files)
        caught = refused_as(refusals, wanted)
        failed |= not caught
        print("%s %s: %s" % ("ok" if caught else "FAIL", what, "; ".join(refusals) or "accepted"))

    corrupt = work / "negative-corrupt" / "volume.fv"
    corrupt.parent.mkdir(parents=True, exist_ok=True)
    data = bytearray(Path(volume).read_bytes())
    data[len(data) // 4] ^= 0xFF  # inside the first file's PE32 section, after its checksum was taken
    corrupt.write_bytes(data)
    refusals = problems_of(uefiextract, corrupt, work / "negative-corrupt" / "extract", files)
    caught = refused_as(refusals, r"UEFIExtract: parseFileHeader: invalid data checksum",
                        r"%s: (data checksum|the PE32 section's body)" % names[0])
    failed |= not caught
    print("%s a byte overwritten after the checksum: %s" % ("ok" if caught else "FAIL",
                                                            "; ".join(refusals) or "accepted"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
