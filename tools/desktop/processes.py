# SPDX-License-Identifier: GPL-3.0-or-later
"""Processes started in sessions of their own, each with a log file, and ended
as whole process groups (with everything they forked)."""

import os
import re
import signal
import subprocess
import time

POLL_INTERVAL = 0.05


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def end_group(proc, grace=3.0):
    """Ends a child started in a session of its own, with everything it forked:
    SIGTERM, then SIGKILL after grace seconds. Returns the child's resource
    usage when this call reaped it (its peak memory, its CPU time), else None."""
    if proc is None:
        return None
    usage = None
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if proc.returncode is not None and not group_alive(proc.pid):
            return usage
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            if proc.returncode is None:
                try:
                    pid, status, rusage = os.wait4(proc.pid, os.WNOHANG)
                except ChildProcessError:
                    pid, status, rusage = proc.pid, 0, None
                if pid == proc.pid:
                    proc.returncode = os.waitstatus_to_exitcode(status)
                    usage = rusage
            if proc.returncode is not None and not group_alive(proc.pid):
                return usage
            time.sleep(POLL_INTERVAL / 2)
    return usage


class Processes:
    """What one run or test started: each process in a session of its own,
    its output in a log file in folder; end_all() ends them last first."""

    def __init__(self, folder):
        self.folder = folder
        self._live = []  # Popen, in the order started
        self._logs = []  # (label, Popen, log path), kept after a process ends
        self.env = None

    def spawn(self, label, argv, env=None, cwd=None, pass_fds=(), stdout=None):
        log_path = os.path.join(self.folder, "%s-%d.log" % (re.sub(r"\W", "_", label), len(self._logs)))
        log = open(log_path, "wb")
        try:
            proc = subprocess.Popen(argv, env=env or self.env or os.environ, stdin=subprocess.DEVNULL,
                                    stdout=stdout or log, stderr=log, pass_fds=pass_fds,
                                    start_new_session=True, cwd=cwd)
        finally:
            log.close()
        self._live.append(proc)
        self._logs.append((label, proc, log_path))
        return proc

    def end(self, proc, grace=3.0):
        """Ends proc's process group; returns its resource usage if this reaped it."""
        usage = end_group(proc, grace)
        if proc in self._live:
            self._live.remove(proc)
        if proc.stdout:
            proc.stdout.close()
        return usage

    def end_all(self):
        for proc in reversed(list(self._live)):
            self.end(proc)

    def log_text(self, which):
        """The whole log of a process, given as its Popen or its label (the last so named)."""
        for label, proc, path in reversed(self._logs):
            if proc is which or label == which:
                try:
                    with open(path, "rb") as f:
                        return f.read().decode("utf-8", "replace")
                except OSError:
                    return ""
        return ""

    def log_tail(self, which, lines=30):
        return "\n".join(self.log_text(which).splitlines()[-lines:])

    def logs(self):
        return "\n".join("--- %s (pid %d, %s) ---\n%s" % (
            label, p.pid, "vivo" if p.poll() is None else "salió %s" % p.returncode, self.log_tail(p))
            for label, p, _ in self._logs)
