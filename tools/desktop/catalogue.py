# SPDX-License-Identifier: GPL-3.0-or-later
"""A writable copy of the built crop catalogue."""

import os
import shutil
import sqlite3


def copy_catalogue(bin_dir, folder, hours=None):
    """A copy of the built catalogue in folder, with the given irrigation
    hours ({crop: hours}) stored in it; returns its path."""
    path = os.path.join(folder, "cultivos.mdb")
    shutil.copyfile(os.path.join(bin_dir, "cultivos.mdb"), path)
    os.chmod(path, 0o644)
    if hours:
        with sqlite3.connect(path) as db:
            db.executemany("UPDATE cultivo SET tiempo = ? WHERE nombre = ?", [(h, crop) for crop, h in hours.items()])
    return path
