# SPDX-License-Identifier: GPL-3.0-or-later
"""The ports Tormelo says it got, and whether someone listens on a port.

No port is picked here by binding and closing it: another process could take
it before the program binds it. The programs are given port 0 and say the port
the system gave them."""

import re
import socket

# What Tormelo writes on standard error once it listens on a port it was
# given as 0 (--tcp-port 0, --web-port 0), each time its station window opens.
_SAID = {"tcp": re.compile(r"Tormelo escucha en el puerto TCP (\d+)\."),
         "web": re.compile(r"Tormelo sirve la consola web en el puerto TCP (\d+)\.")}


def said_port(log, which="tcp", nth=1):
    """The nth port Tormelo's log says it got ("tcp" or "web"); None until it says."""
    found = _SAID[which].findall(log)
    return int(found[nth - 1]) if len(found) >= nth else None


class ClosedPort:
    """A loopback port on which nothing listens, for as long as this lives: a
    socket bound there, not listening and not shared (no SO_REUSEADDR), so no
    program can take the port meanwhile."""

    def __init__(self):
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.bind(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]

    def close(self):
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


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
