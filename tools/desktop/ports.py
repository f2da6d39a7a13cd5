# SPDX-License-Identifier: GPL-3.0-or-later
"""Free TCP ports, and whether someone listens on one."""

import random
import re
import socket
import time

# What Tormelo writes on standard error once it listens on a port it was
# given as 0 (--tcp-port 0, --web-port 0).
_SAID = {"tcp": re.compile(r"Tormelo escucha en el puerto TCP (\d+)\."),
         "web": re.compile(r"Tormelo sirve la consola web en el puerto TCP (\d+)\.")}


def said_port(log, which="tcp"):
    """The port Tormelo's log says it got ("tcp" or "web"); None until it says."""
    found = _SAID[which].search(log)
    return int(found.group(1)) if found else None


class NoFreePort(RuntimeError):
    pass


def _pick():
    """The system's pick first; when its ephemeral range is used up (a flood of
    closed connections waiting out TIME_WAIT), a free port below that range."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("0.0.0.0", 0))
            return s.getsockname()[1]
        except OSError:
            pass
    rng = random.Random()
    for _ in range(200):
        port = rng.randint(10000, 32000)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("0.0.0.0", port))
                return port
            except OSError:
                continue
    return None


def free_tcp_port(tries=50):
    """A port nobody listens on now, above 1024; waits out a moment when others
    have used up every port for a while."""
    for attempt in range(tries):
        port = _pick()
        if port is not None:
            return port
        time.sleep(0.2)
    raise NoFreePort("no hay ningún puerto TCP libre")


def listened_on(port):
    """Whether any socket of this machine listens on the TCP port (read from the
    kernel's tables, so it also answers for ports this user may not bind)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                return True
    return False
