# SPDX-License-Identifier: GPL-3.0-or-later
"""What the program benchmarks add to the desktop harness: a watcher that
stamps the moment each top-level window is mapped, key presses through XTEST
(xdotool), medians and percentiles.

No accessibility bus is started unless asked for: the programs run as they do
for a person without a screen reader, so the figures carry no cost of the
bridge.
"""

import ctypes
import os
import select
import statistics
import subprocess
import time

from tools.desktop import Desktop

MAP_NOTIFY = 19
WM_NAME = 39  # predefined atom
SUBSTRUCTURE_NOTIFY = 0x00080000
CW_EVENT_MASK = 0x800


class BenchError(RuntimeError):
    pass


def median(values):
    return statistics.median(values)


def percentile(values, p):
    """Nearest-rank percentile, p in 0..100."""
    ordered = sorted(values)
    rank = max(1, min(len(ordered), int(-(-p * len(ordered) // 100))))
    return ordered[rank - 1]


def holds_open(pid, path):
    """Whether process pid has the file path open."""
    target = os.path.realpath(path)
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == target:
                return True
        except OSError:
            pass
    return False


def open_station_window(desktop, station, catalogue):
    """Archivo > Iniciar Sesion by key presses, as the operator does; returns
    once the station window has mapped and its start-up holds the catalogue
    (an error box is titled "Sarvelo" too, and never gets that far)."""
    desktop.watcher.drain()
    desktop.key("alt+a", "Return", window=desktop.find_window("SARVELO"))
    mapped = desktop.watcher.wait_for("Sarvelo", timeout=30)
    deadline = time.monotonic() + 10
    while mapped is not None and not holds_open(station.pid, catalogue):
        if time.monotonic() > deadline:
            mapped = None
            break
        time.sleep(0.05)
    if mapped is None:
        raise BenchError("no se abrió la ventana de la estación (¿un mensaje de error?):\n" +
                         desktop.log_tail("Tormelo"))


class _ScreenIter(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("rem", ctypes.c_int), ("index", ctypes.c_int)]


class _Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


class MapWatcher:
    """Listens on the root window for MapNotify; stamps each with
    time.monotonic() as it is read, so a mapped window is seen within one
    scheduling delay, without polling."""

    def __init__(self, display):
        self._xcb = xcb = ctypes.CDLL("libxcb.so.1")
        self._libc = ctypes.CDLL(None)
        xcb.xcb_connect.restype = ctypes.c_void_p
        xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
        xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        xcb.xcb_get_setup.restype = ctypes.c_void_p
        xcb.xcb_get_setup.argtypes = [ctypes.c_void_p]
        xcb.xcb_setup_roots_iterator.restype = _ScreenIter
        xcb.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
        xcb.xcb_change_window_attributes_checked.restype = _Cookie
        xcb.xcb_change_window_attributes_checked.argtypes = [
            ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]
        xcb.xcb_request_check.restype = ctypes.c_void_p
        xcb.xcb_request_check.argtypes = [ctypes.c_void_p, _Cookie]
        xcb.xcb_flush.argtypes = [ctypes.c_void_p]
        xcb.xcb_get_file_descriptor.argtypes = [ctypes.c_void_p]
        xcb.xcb_poll_for_event.restype = ctypes.c_void_p
        xcb.xcb_poll_for_event.argtypes = [ctypes.c_void_p]
        xcb.xcb_get_property.restype = _Cookie
        xcb.xcb_get_property.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32,
                                         ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                         ctypes.c_uint32]
        xcb.xcb_get_property_reply.restype = ctypes.c_void_p
        xcb.xcb_get_property_reply.argtypes = [ctypes.c_void_p, _Cookie, ctypes.c_void_p]
        xcb.xcb_get_property_value.restype = ctypes.c_void_p
        xcb.xcb_get_property_value.argtypes = [ctypes.c_void_p]
        xcb.xcb_get_property_value_length.argtypes = [ctypes.c_void_p]
        xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
        self._libc.free.argtypes = [ctypes.c_void_p]

        self._conn = xcb.xcb_connect(display.encode(), None)
        if not self._conn or xcb.xcb_connection_has_error(self._conn):
            raise BenchError("no se pudo conectar con la pantalla %s" % display)
        root = ctypes.c_uint32.from_address(
            xcb.xcb_setup_roots_iterator(xcb.xcb_get_setup(self._conn)).data).value
        mask = (ctypes.c_uint32 * 1)(SUBSTRUCTURE_NOTIFY)
        error = xcb.xcb_request_check(
            self._conn, xcb.xcb_change_window_attributes_checked(self._conn, root, CW_EVENT_MASK,
                                                                 mask))
        if error:
            self._libc.free(error)
            raise BenchError("otro cliente ya vigila la ventana raíz")
        xcb.xcb_flush(self._conn)
        self._fd = xcb.xcb_get_file_descriptor(self._conn)

    def close(self):
        if self._conn:
            self._xcb.xcb_disconnect(self._conn)
            self._conn = None

    def drain(self):
        """Forgets the maps seen so far."""
        while self._next(0) is not None:
            pass

    def _next(self, timeout):
        """(stamp, window id) of the next map, None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            event = self._xcb.xcb_poll_for_event(self._conn)
            while event:
                stamp = time.monotonic()
                kind = ctypes.c_uint8.from_address(event).value & 0x7F
                window = ctypes.c_uint32.from_address(event + 8).value
                self._libc.free(event)
                if kind == MAP_NOTIFY:
                    return stamp, window
                event = self._xcb.xcb_poll_for_event(self._conn)
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self._fd], [], [], left)

    def title(self, window):
        xcb = self._xcb
        reply = xcb.xcb_get_property_reply(
            self._conn, xcb.xcb_get_property(self._conn, 0, window, WM_NAME, 0, 0, 256), None)
        if not reply:
            return ""
        try:
            length = xcb.xcb_get_property_value_length(reply)
            return ctypes.string_at(xcb.xcb_get_property_value(reply), length).decode(
                "utf-8", "replace")
        finally:
            self._libc.free(reply)

    def wait_for(self, title, timeout=30.0):
        """Stamp of the next map of a window titled title, None if none came."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self._next(max(0.0, deadline - time.monotonic()))
            if seen is None:
                return None
            stamp, window = seen
            if self.title(window) == title:
                return stamp


class BenchDesktop(Desktop):
    """The harness's desktop, without the accessibility bus unless asked for,
    with a map watcher on its root window and keys through XTEST."""

    def __init__(self, width=1280, height=1024, accessibility=False):
        super().__init__("bench", width=width, height=height, accessibility=accessibility)
        self.watcher = None

    def __enter__(self):
        try:
            self.start()
            self.watcher = MapWatcher(self.display)
        except BaseException:
            self.close()
            raise
        return self

    def spawn(self, label, argv, pass_fds=(), stdout=None):
        return self.launch(label, argv, pass_fds=pass_fds, stdout=stdout)

    def key(self, *keys, window=None):
        """Key presses through XTEST, to window (given the focus first) or to
        whichever window has the focus."""
        if window is not None:
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], env=self.env,
                           check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--delay", "100"] + list(keys), env=self.env,
                       check=True, timeout=10)

    def find_window(self, title, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^%s$" % title], env=self.env, capture_output=True,
                                   text=True, timeout=10)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            time.sleep(0.05)
        raise BenchError("no apareció la ventana %s" % title)

    def close(self):
        if self.watcher:
            self.watcher.close()
            self.watcher = None
        super().close()
