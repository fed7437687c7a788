"""Writes a zip again from the folder it was made of: the files under TOP in name order, each dated
EPOCH (seconds, UTC), with its permission bits and nothing else of the disk (no access or change
times, no owner), so that two builds of one commit give the same bytes.

    reproducible_zip.py ZIP STAGE TOP EPOCH      (STAGE/TOP is the zip's top folder)
"""
import os
import sys
import time
import zipfile

zip_path, stage, top, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
# DOS dates start in 1980 and have two-second steps.
when = time.gmtime(max(epoch, 315532800))[:6]
names = []
for folder, _, files in os.walk(os.path.join(stage, top)):
    for f in files:
        names.append(os.path.relpath(os.path.join(folder, f), stage).replace(os.sep, "/"))
names.sort()
tmp = zip_path + ".tmp"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
    for name in names:
        info = zipfile.ZipInfo(name, date_time=when)
        info.create_system = 3
        info.external_attr = (0o100000 | (os.stat(os.path.join(stage, name)).st_mode & 0o777)) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
os.replace(tmp, zip_path)
