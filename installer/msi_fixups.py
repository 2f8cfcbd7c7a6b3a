#!/usr/bin/env python3
"""What scripts/package adds to the tables wixl made, as SQL statements for
msibuild, one a line (printed; nothing is changed here):

- short names beside the long ones (File, Directory, Shortcut: "SHORT~1|long
  name"), unique within their directory, for what is not already a valid 8.3
  name;
- versioned files (those with a Version) get the language of their version
  resource (1033) and lose their MsiFileHash row: the installer compares
  versions, not hashes, for them.

Usage: msi_fixups.py PACKAGE.msi
"""
import os
import re
import subprocess
import sys
import tempfile

VALID_83 = re.compile(r"^[A-Za-z0-9_\-!#$%&'()@^`{}~]{1,8}(\.[A-Za-z0-9_\-!#$%&'()@^`{}~]{1,3})?$")


def table(msi, name):
    # Run elsewhere: a table with binary columns is exported with its
    # streams into a folder of the current directory.
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(["msiinfo", "export", os.path.abspath(msi), name],
                             capture_output=True, text=True, cwd=scratch)
    if out.returncode != 0:
        return []
    lines = out.stdout.replace("\r", "").split("\n")
    return [line.split("\t") for line in lines[3:] if line]


def quote(text):
    return "'" + text.replace("'", "''") + "'"


class ShortNames:
    """Short names handed out per directory."""

    def __init__(self):
        self.used = {}

    def take(self, directory, name):
        taken = self.used.setdefault(directory, set())
        if VALID_83.match(name):
            taken.add(name.upper())
            return name
        base, _, ext = name.rpartition(".") if "." in name else (name, "", "")
        keep = lambda s: re.sub(r"[^A-Za-z0-9_\-]", "", s).upper()
        b, e = keep(base) or "X", keep(ext)[:3]
        for n in range(1, 100000):
            tail = "~%d" % n
            short = b[: 8 - len(tail)] + tail + ("." + e if e else "")
            if short not in taken:
                taken.add(short)
                return short + "|" + name
        raise SystemExit("no short name for " + name)


def main():
    msi = sys.argv[1]
    names = ShortNames()
    sql = []
    # Names already in the form "short|long" are kept; the rest are long.
    component_dir = {row[0]: row[2] for row in table(msi, "Component")}
    for row in table(msi, "Directory"):
        key, parent, default = row[0], row[1], row[2]
        target = default.split(":")[0]
        if target in (".", "SourceDir") or "|" in target:
            continue
        short = names.take(parent, target)
        if short != target:
            sql.append("UPDATE `Directory` SET `DefaultDir` = %s WHERE `Directory` = %s"
                       % (quote(short), quote(key)))
    for row in table(msi, "File"):
        key, comp, name, version = row[0], row[1], row[2], row[4]
        if "|" not in name:
            short = names.take(component_dir.get(comp, ""), name)
            if short != name:
                sql.append("UPDATE `File` SET `FileName` = %s WHERE `File` = %s"
                           % (quote(short), quote(key)))
        if version:
            sql.append("UPDATE `File` SET `Language` = '1033' WHERE `File` = %s" % quote(key))
            sql.append("DELETE FROM `MsiFileHash` WHERE `File_` = %s" % quote(key))
    for row in table(msi, "Shortcut"):
        key, directory, name = row[0], row[1], row[2]
        if "|" not in name:
            short = names.take(directory, name)
            if short != name:
                sql.append("UPDATE `Shortcut` SET `Name` = %s WHERE `Shortcut` = %s"
                           % (quote(short), quote(key)))
    print("\n".join(sql))


if __name__ == "__main__":
    main()
