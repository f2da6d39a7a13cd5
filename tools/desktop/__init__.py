# SPDX-License-Identifier: GPL-3.0-or-later
"""One desktop harness for whatever starts the built programs on a display:
the whole-program tests, the benchmarks, the screenshots and ./scripts/run.

- processes: each program in a session of its own, logged, ended as a group;
- x11: the private X server (Xvfb) and its windows (find, move, close, picture);
- session: Desktop, the display with its session and accessibility buses;
- serial: the virtual serial cable (socat, links in one's own folder), its far
  end read as the monitor would (SerialReader), and the clean-up of serial-port
  lock files;
- ports: the port Tormelo says it got, a port held with nobody listening;
  catalogue: a writable copy of the crop catalogue;
- atspi: reading and driving the accessibility tree;
- run: what ./scripts/run starts;
- browser: a headless Chromium for the web console, and its accessibility tree.

The whole-program tests use it as `from tools import desktop as d`.
"""

from .atspi import *  # noqa: F401,F403
from .atspi import DEFAULT_TIMEOUT, StepFailed, safe  # noqa: F401
from . import browser  # noqa: F401
from .catalogue import copy_catalogue  # noqa: F401
from .ports import ClosedPort, listened_on, said_port  # noqa: F401
from .processes import Processes, end_group, group_alive  # noqa: F401
from .serial import SerialCable, SerialReader, remove_serial_locks  # noqa: F401
from .session import Desktop, KEYSYMS  # noqa: F401
