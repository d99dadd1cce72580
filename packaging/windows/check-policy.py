#!/usr/bin/env python3
"""Checks the policy templates: check-policy.py FOLDER (tovik.admx, en-US and ja-JP tovik.adml).

Each file is well-formed; every string and presentation the ADMX names is in each ADML, with
one control for each element of its policy; the registry values the ADMX writes are exactly
those Tovik reads (src/app/policy.cpp refuses the whole policy for an unknown one), yes/no as
values it takes, and the list of entries additive, so that it never clears the Allow values
beside it.
"""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"
ROOT = "Software\\Policies\\Tovik\\"
# Section and value; "Entry#" stands for Entry1, Entry2, ...
KNOWN = {("Schedule", "Entry#"), ("Schedule", "AllowOwnEntries"), ("Schedule", "AllowCancel"),
         ("Schedule", "AllowPostpone"), ("Mail", "Server"), ("Mail", "Recipient"),
         ("Mail", "Sender"), ("Mail", "Subject"), ("Warnings", "Minutes")}
YES_NO = {("decimal", "0"), ("decimal", "1"), ("string", "true"), ("string", "false")}


def written(policy: ET.Element, errors: list) -> set:
    """The (key, value name) pairs a policy writes."""
    key = policy.get("key", "")
    pairs = {(key, policy.get("valueName"))} if policy.get("valueName") else set()
    for state in ("enabledValue", "disabledValue"):
        for value in policy.findall(f"{NS}{state}/*"):
            if (value.tag[len(NS):], value.get("value")) not in YES_NO:
                errors.append(f"{policy.get('name')}: {state} is not a yes or no Tovik takes")
    for element in policy.findall(f"{NS}elements/*"):
        if element.tag == f"{NS}list":
            if element.get("additive") != "true":
                errors.append(f"{policy.get('name')}: the list must be additive")
            pairs.add((element.get("key", key), element.get("valuePrefix", "?") + "#"))
        else:
            pairs.add((element.get("key", key), element.get("valueName") or "?"))
    return pairs


def main() -> int:
    folder = Path(sys.argv[1])
    errors = []
    try:
        admx = ET.parse(folder / "tovik.admx").getroot()
        admls = {lang: ET.parse(folder / lang / "tovik.adml").getroot()
                 for lang in ("en-US", "ja-JP")}
    except (OSError, ET.ParseError) as e:
        print(f"check-policy.py: {e}", file=sys.stderr)
        return 1
    text = ET.tostring(admx, encoding="unicode")
    refs = re.findall(r"\$\((string|presentation)\.([^)]*)\)", text)
    policies = admx.findall(f"{NS}policies/{NS}policy")
    for lang, adml in admls.items():
        strings = {s.get("id") for s in adml.iter(f"{NS}string")}
        controls = {p.get("id"): {c.get("refId") for c in p}
                    for p in adml.iter(f"{NS}presentation")}
        have = {"string": strings, "presentation": controls}
        errors += [f"{lang}: no {kind} {name}" for kind, name in refs if name not in have[kind]]
        for policy in policies:
            shown = re.fullmatch(r"\$\(presentation\.(.*)\)", policy.get("presentation", ""))
            ids = {e.get("id") for e in policy.findall(f"{NS}elements/*")}
            if ids != (controls.get(shown.group(1)) if shown else set()):
                name = policy.get("name")
                errors.append(f"{lang}: {name} wants one control for each of {sorted(ids)}")
    pairs = set()
    for policy in policies:
        pairs |= written(policy, errors)
    values = {(k[len(ROOT):], v) if k.startswith(ROOT) else (k, v) for k, v in pairs}
    errors += [f"writes {k}\\{v}, which Tovik does not read" for k, v in sorted(values - KNOWN)]
    errors += [f"nothing sets {k}\\{v}" for k, v in sorted(KNOWN - values)]
    for e in errors:
        print(f"check-policy.py: {e}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
