#!/usr/bin/env python3
"""Writes the WiX fragment of every file under a folder: wxs-files.py FOLDER > files.wxs

The sources are named $(var.SourceDir)/<path in FOLDER>: wixl looks a relative name up from
the folder it runs in, and older wixl takes no absolute one.

One component per file (its key path), grouped as AppFiles under the directory INSTALLDIR.
Ids follow the relative path, so a file keeps its component from one version to the next.
tovik.exe is left out: tovik.wxs holds it, with the shortcut that must share its component.
"""
import hashlib
import os
import re
import sys
from xml.sax.saxutils import quoteattr

OWN = "tovik.exe"


def ident(prefix: str, rel: str) -> str:
    # MSI identifiers: letters, digits, "_" and "."; at most 72 characters.
    name = prefix + re.sub(r"[^A-Za-z0-9_.]", "_", rel)
    if len(name) > 72:
        name = prefix + hashlib.sha1(rel.encode()).hexdigest()
    return name


def main() -> int:
    root = os.path.abspath(sys.argv[1])
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>"]
    components = []

    def walk(folder: str, rel: str, indent: str) -> None:
        entries = sorted(os.listdir(folder))
        for name in entries:
            path = os.path.join(folder, name)
            sub = f"{rel}/{name}" if rel else name
            if os.path.isfile(path) and sub != OWN:
                fid = ident("f_", sub)
                cid = ident("c_", sub)
                components.append(cid)
                out.append(f'{indent}<Component Id="{cid}" Guid="*" Win64="yes">')
                out.append(f'{indent}  <File Id="{fid}" Name={quoteattr(name)} KeyPath="yes" '
                           f'Source={quoteattr("$(var.SourceDir)/" + sub)}/>')
                out.append(f"{indent}</Component>")
        for name in entries:
            path = os.path.join(folder, name)
            sub = f"{rel}/{name}" if rel else name
            if os.path.isdir(path):
                out.append(f'{indent}<Directory Id="{ident("d_", sub)}" Name={quoteattr(name)}>')
                walk(path, sub, indent + "  ")
                out.append(f"{indent}</Directory>")

    out.append('    <DirectoryRef Id="INSTALLDIR">')
    walk(root, "", "      ")
    out.append("    </DirectoryRef>")
    out.append('    <ComponentGroup Id="AppFiles">')
    out.extend(f'      <ComponentRef Id="{c}"/>' for c in components)
    out.append("    </ComponentGroup>")
    out.append("  </Fragment>")
    out.append("</Wix>")
    if not os.path.isfile(os.path.join(root, OWN)):
        print(f"wxs-files.py: no {OWN} in {root}", file=sys.stderr)
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
