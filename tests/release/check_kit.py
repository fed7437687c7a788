#!/usr/bin/env python3
"""Makes the release zip with cpack, unpacks it and checks its listing, that every program in it
carries the project's version in its version information, and that the roll-out wrapper
deploy/install.cmd is a batch file Windows reads as written (ASCII, CR LF) that starts Doorman
unattended, hands back its exit code and has nothing that waits for a person.

    check_kit.py BUILD SOURCE VERSION
"""
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

build, source, version = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
failures = []


def fixed_file_version(data):
    """The file version of a PE file's VS_FIXEDFILEINFO (signature 0xFEEF04BD), or None."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"


with tempfile.TemporaryDirectory() as tmp:
    made = subprocess.run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", tmp],
                          capture_output=True, text=True)
    name = f"varnel-installer-{version}-win64"
    archive = pathlib.Path(tmp) / f"{name}.zip"
    if made.returncode != 0 or not archive.is_file():
        sys.exit(f"cpack did not make {archive.name}:\n{made.stdout}{made.stderr}")
    with zipfile.ZipFile(archive) as z:
        listing = {n for n in z.namelist() if not n.endswith("/")}
        contents = {n: z.read(n) for n in listing}

    expected = {f"{name}/medium/{p}" for p in
                ("DOORMAN.EXE", "SWEEPER2.EXE", "SETUP/STAGEHAND.EXE", "SETUP/UNLHA32.DLL")}
    expected.add(f"{name}/tools/lstcheck.exe")
    expected.add(f"{name}/deploy/install.cmd")
    expected |= {f"{name}/docs/{p.relative_to(source / 'docs').as_posix()}"
                 for p in (source / "docs").rglob("*") if p.is_file()}
    medium = source / "samples" / "medium"
    expected |= {f"{name}/sample-medium/{p.relative_to(medium).as_posix()}"
                 for p in medium.rglob("*") if p.is_file() and p.name != "README.md"}
    expected |= {f"{name}/sample-medium/SETUP/{p}" for p in ("VMENU.EXE", "POSTINST.EXE")}
    if not any(n.startswith(f"{name}/docs/ja/") for n in expected):
        failures.append("the Japanese reference docs/ja/ is not in the source tree")
    for n in sorted(expected - listing):
        failures.append(f"missing from the zip: {n}")
    for n in sorted(listing - expected):
        failures.append(f"not expected in the zip: {n}")

    for n in (f"{name}/medium/DOORMAN.EXE", f"{name}/medium/SWEEPER2.EXE",
              f"{name}/medium/SETUP/STAGEHAND.EXE", f"{name}/medium/SETUP/UNLHA32.DLL",
              f"{name}/tools/lstcheck.exe"):
        data = contents.get(n, b"")
        if not data.startswith(b"MZ"):
            failures.append(f"{n} is not a Windows program")
            continue
        got = fixed_file_version(data)
        if got != version:
            failures.append(f"{n} carries version {got}, not {version}")

    wrapper = contents.get(f"{name}/deploy/install.cmd", b"")
    if wrapper != (source / "deploy" / "install.cmd").read_bytes():
        failures.append("deploy/install.cmd in the zip is not the repository's")
    if not wrapper.isascii():
        failures.append("deploy/install.cmd holds non-ASCII bytes (cmd reads it in the OEM code page)")
    if not wrapper.endswith(b"\r\n") or wrapper.count(b"\n") != wrapper.count(b"\r\n") or \
            wrapper.count(b"\r") != wrapper.count(b"\r\n"):
        failures.append("deploy/install.cmd: not every line ends with CR LF")
    text = wrapper.decode("ascii", "replace").lower()
    commands = [line.strip() for line in text.split("\r\n") if line.strip() and not line.strip().startswith("rem")]
    # The switches given, or what is left of them once a repeated /quiet or /new is dropped.
    if not any(re.fullmatch(r'"[^"]*doorman\.exe" /quiet /new(?: %\*|%rest%)', c) for c in commands):
        failures.append("deploy/install.cmd does not start DOORMAN.EXE with /quiet /new and the given switches")
    if "exit /b %doorman_exit%" not in commands or 'set "doorman_exit=%errorlevel%"' not in commands:
        failures.append("deploy/install.cmd does not end with Doorman's exit code")
    for c in commands:
        if re.match(r"(pause|choice|set /p|timeout)\b", c):
            failures.append(f"deploy/install.cmd waits for a person: {c}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"release kit: {len(listing)} files, every program at version {version}")
