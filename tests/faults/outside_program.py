#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Another program on the catalogue, as a farm has them: a viewer, a backup, a
script. Each run opens its own SQLite connection and ends with it.

  outside_program.py read PATH SQL           prints the first value of SQL's first row
  outside_program.py hold PATH KIND SECONDS  takes a lock (KIND: read, immediate,
                                             exclusive), prints "held", keeps it for
                                             SECONDS, then lets go without a change
  outside_program.py replace PATH NAME HOURS puts a new write-ahead catalogue in
                                             PATH's place, with its log: a copy in
                                             which NAME has HOURS, that change
                                             committed to the log only
"""
import os
import sqlite3
import sys
import time


def read(path, sql):
    con = sqlite3.connect(path, timeout=5)
    try:
        row = con.execute(sql).fetchone()
        print(row[0] if row else "")
    finally:
        con.close()


def hold(path, kind, seconds):
    con = sqlite3.connect(path, timeout=5, isolation_level=None)
    if kind == "read":
        con.execute("BEGIN")
        con.execute("SELECT count(*) FROM cultivo").fetchone()
    else:
        con.execute("BEGIN " + kind.upper())
    print("held", flush=True)
    time.sleep(seconds)
    con.execute("ROLLBACK")
    con.close()


def replace(path, name, hours):
    new = path + ".nuevo"
    con = sqlite3.connect(path, timeout=5)
    con.execute("VACUUM INTO ?", (new,))
    con.close()
    child = os.fork()
    if child == 0:
        # Committed to the log and left there: the process ends with its
        # connection open, as a killed program would.
        con = sqlite3.connect(new, isolation_level=None)
        con.execute("PRAGMA journal_mode = WAL")
        con.execute("PRAGMA wal_autocheckpoint = 0")
        con.execute("UPDATE cultivo SET tiempo = ? WHERE nombre = ?", (hours, name))
        os._exit(0)
    _, status = os.waitpid(child, 0)
    if status != 0 or not os.path.exists(new + "-wal"):
        sys.exit("no log was left beside the new catalogue")
    os.rename(new + "-wal", path + "-wal")
    os.rename(new, path)
    if os.path.exists(new + "-shm"):
        os.unlink(new + "-shm")


def main():
    verb, path = sys.argv[1], sys.argv[2]
    if verb == "read":
        read(path, sys.argv[3])
    elif verb == "hold":
        hold(path, sys.argv[3], float(sys.argv[4]))
    elif verb == "replace":
        replace(path, sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit("unknown verb " + verb)


if __name__ == "__main__":
    main()
