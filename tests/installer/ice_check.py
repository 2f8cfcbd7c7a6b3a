#!/usr/bin/env python3
"""Reads a package's tables with msitools and checks what the installer's
validation rules (ICE) say of them, as far as they can be judged from the
tables: one line "ok"/"FAIL" per rule, exit status 1 when one fails.

  versioned files: a language, no MsiFileHash row (ICE60)
  unversioned files: hashed
  long file, directory and shortcut names: a short name beside them (ICE03)
  x64 package: every component 64-bit; x86 package: none (ICE80)
  the Start-menu shortcut: not advertised (its target is the file)
  feature Core: cannot be set absent on its own
  the event message file: REG_EXPAND_SZ
  Add/Remove Programs: icon, help and about links, install location

Usage: ice_check.py PACKAGE.msi x86|x64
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
    lines = out.stdout.replace("\r", "").split("\n") if out.returncode == 0 else []
    return [line.split("\t") for line in lines[3:] if line]


failed = False


def check(what, bad):
    """bad: the offending items (empty: the rule holds)."""
    global failed
    if bad:
        failed = True
        print("FAIL %s: %s" % (what, ", ".join(sorted(bad))[:400]))
    else:
        print("ok   %s" % what)


def long_without_short(name):
    return "|" not in name and not VALID_83.match(name)


def main():
    msi, arch = sys.argv[1], sys.argv[2]
    files = table(msi, "File")
    hashed = {row[0] for row in table(msi, "MsiFileHash")}
    versioned = [row for row in files if row[4]]
    check("%s: versioned files have a language (ICE60)" % arch,
          [row[0] for row in versioned if not row[5]])
    check("%s: versioned files are not in MsiFileHash (ICE60)" % arch,
          [row[0] for row in versioned if row[0] in hashed])
    check("%s: unversioned files are hashed" % arch,
          [row[0] for row in files if not row[4] and row[0] not in hashed])
    check("%s: long file names have a short name (ICE03)" % arch,
          [row[2] for row in files if long_without_short(row[2])])
    dirs = [row[2].split(":")[0] for row in table(msi, "Directory")]
    check("%s: long directory names have a short name (ICE03)" % arch,
          [d for d in dirs if d not in (".", "SourceDir") and long_without_short(d)])
    shortcuts = table(msi, "Shortcut")
    check("%s: long shortcut names have a short name (ICE03)" % arch,
          [row[2] for row in shortcuts if long_without_short(row[2])])
    features = {row[0]: row for row in table(msi, "Feature")}
    check("%s: shortcuts are not advertised (target is a file)" % arch,
          [row[0] for row in shortcuts if row[4] in features or not row[4].startswith("[#")])
    comps = table(msi, "Component")
    if arch == "x64":
        check("x64: every component is 64-bit (ICE80)",
              [row[0] for row in comps if not int(row[3]) & 256])
    else:
        check("x86: no component is 64-bit (ICE80)",
              [row[0] for row in comps if int(row[3]) & 256])
    check("%s: no permanent component (a removal leaves nothing registered)" % arch,
          [row[0] for row in comps if int(row[3]) & 16])
    core = features.get("Core")
    check("%s: feature Core cannot be made absent" % arch,
          [] if core and int(core[7]) & 16 else ["Core"])
    events = [row for row in table(msi, "Registry") if row[3] == "EventMessageFile"]
    check("%s: event message file is REG_EXPAND_SZ" % arch,
          [row[0] for row in events if not row[4].startswith("#%")])
    props = {row[0]: row[1] for row in table(msi, "Property")}
    check("%s: Add/Remove Programs icon and links" % arch,
          [p for p in ("ARPPRODUCTICON", "ARPHELPLINK", "ARPURLINFOABOUT") if not props.get(p)]
          + ([] if props.get("ARPPRODUCTICON") in {r[0] for r in table(msi, "Icon")} else ["Icon"]))
    sets = {row[0]: row for row in table(msi, "CustomAction")}
    check("%s: install location recorded" % arch,
          [] if any(r[2] == "ARPINSTALLLOCATION" for r in sets.values()) else ["ARPINSTALLLOCATION"])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
