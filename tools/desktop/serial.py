# SPDX-License-Identifier: GPL-3.0-or-later
"""A virtual serial cable (a socat pseudo-terminal pair) whose two ends are
links in the caller's own folder, and the clean-up of the ports' lock files."""

import os
import time

from .processes import end_group

LOCK_DIRS = ("/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp")


class SerialCable:
    """The ends are the links a and b (never /dev/pts/N by its number): a
    program's lock file is named after the path it opened, so one named after
    this folder can meet no other run's or account's."""

    def __init__(self, processes, a, b, label="socat", timeout=10.0):
        self.a, self.b = a, b
        self.proc = processes.spawn(label, ["socat", "pty,raw,echo=0,link=%s" % a, "pty,raw,echo=0,link=%s" % b])
        deadline = time.monotonic() + timeout
        while not (os.path.exists(a) and os.path.exists(b)):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("socat no creó la línea serie virtual:\n" + processes.log_tail(self.proc))
            time.sleep(0.02)

    def end(self):
        """Cuts the cable: both ends go away."""
        end_group(self.proc)


def remove_serial_locks(folder):
    """Removes the serial-port lock files left for ports under folder by
    programs that were ended by a signal (their names hold the port's path)."""
    prefix = "LCK.." + folder.replace("/", "_")
    for lock_dir in LOCK_DIRS:
        try:
            names = os.listdir(lock_dir)
        except OSError:
            continue
        for entry in names:
            if entry.startswith(prefix):
                try:
                    os.remove(os.path.join(lock_dir, entry))
                except OSError:
                    pass


class SerialReader:
    """The far end of the station's serial cable, read as the monitor would."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
        self.buffer = b""

    def frame(self):
        try:
            self.buffer += os.read(self.fd, 4096)
        except BlockingIOError:
            pass
        if b"@" not in self.buffer:
            return None
        frame, self.buffer = self.buffer.split(b"@", 1)
        return frame + b"@"

    def take_all(self):
        """Every frame that has arrived, taken."""
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except BlockingIOError:
                break
            if not chunk:
                break
            self.buffer += chunk
        *frames, self.buffer = self.buffer.split(b"@")
        return [f + b"@" for f in frames]

    def close(self):
        os.close(self.fd)
