# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop of one's own: a private X server (or the user's display), a
session bus and the accessibility bus, and every program started on them.

A Desktop owns everything it starts and ends all of it on close, each process
by its own process group, then removes its folder and the serial-port lock
files left for ports in it. Every wait is on a condition with a timeout; a
failed wait prints what the accessibility tree showed, keeps a screenshot and
raises StepFailed.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import warnings

from . import atspi
from .atspi import DEFAULT_TIMEOUT, StepFailed
from .ports import said_port
from .processes import Processes
from .serial import SerialCable, remove_serial_locks
from . import x11

# The bindings warn about their own deprecated calls on every use.
warnings.filterwarnings("ignore", category=DeprecationWarning)
warnings.filterwarnings("ignore", category=ImportWarning)

POLL_INTERVAL = 0.05


def a11y_bus_on(env):
    """Whether the accessibility bus runs on env's session bus. Asks without
    activating, so the bus never starts a second launcher."""
    return _session_bus_says(env, "NameHasOwner", "string:org.a11y.Bus", b"boolean true")


def a11y_bus_activatable(env):
    return _session_bus_says(env, "ListActivatableNames", None, b'"org.a11y.Bus"')


def _session_bus_says(env, method, argument, expected):
    argv = ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus." + method] + ([argument] if argument else [])
    try:
        out = subprocess.run(argv, env=env, capture_output=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return out.returncode == 0 and expected in out.stdout


class Desktop:
    """name labels its folder and screenshots. accessibility=False starts no
    accessibility bus and leaves the programs' bridge off (what a benchmark
    wants: no cost of the bridge in its figures). private_home=False keeps the
    user's HOME and XDG folders (what ./scripts/run wants)."""

    def __init__(self, name="system", artifacts=None, width=1280, height=1024, accessibility=True,
                 private_home=True):
        self.name = name
        self.tmp = tempfile.mkdtemp(prefix="sarvelo-%s-" % name)
        # Screenshots of failing steps outlive the temporary folder.
        self.artifacts = artifacts or os.environ.get("SARVELO_ARTIFACTS") or os.path.join(
            tempfile.gettempdir(), "sarvelo-system-artifacts-%d" % os.getuid())
        self.size = (width, height)
        self.accessibility = accessibility
        self.private_home = private_home
        self.processes = Processes(self.tmp)
        self.env = None
        self.display = None
        self.own_display = False
        self._step = "inicio"
        self._atspi = None
        self._screenshot_count = 0
        self.quiet = False

    # ---- life cycle -------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    @classmethod
    def attach(cls, name="sistema"):
        """This process's own display and buses, as set up by someone else."""
        desk = cls(name)
        desk.env = dict(os.environ)
        desk.display = os.environ.get("DISPLAY", "")
        desk.quiet = True
        desk._load_atspi()
        return desk

    def _load_atspi(self):
        # pyatspi connects when imported, so only once the buses are known.
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        import pyatspi
        Atspi.set_timeout(5000, 15000)  # a busy program fails a call, never hangs the caller
        self._atspi = pyatspi

    def start(self, display=None, session_bus=None):
        """A private X server unless display is given; a private session bus
        (and accessibility bus) unless session_bus is given, an address whose
        accessibility bus already runs (a desktop's own, so its screen reader
        sees the programs too)."""
        env = dict(os.environ)
        drop = ["AT_SPI_BUS_ADDRESS"]
        if display is None:
            drop += ["WAYLAND_DISPLAY", "SESSION_MANAGER", "XAUTHORITY"]
        if session_bus is None:
            drop.append("DBUS_SESSION_BUS_ADDRESS")
        if not self.accessibility:
            drop += ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"]
        for var in drop:
            env.pop(var, None)
        if self.private_home:
            runtime = os.path.join(self.tmp, "runtime")
            os.mkdir(runtime, 0o700)
            home = os.path.join(self.tmp, "home")
            os.mkdir(home)
            env.update({
                "XDG_RUNTIME_DIR": runtime,
                "HOME": home,
                "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            })
        env.update({"QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8"})
        if self.accessibility:
            env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1", "NO_AT_BRIDGE": "0"})
        self.env = env
        self.processes.env = env

        if display is None:
            self.display = x11.start_xvfb(self.processes, self.size)
            self.own_display = True
        else:
            self.display = display
        env["DISPLAY"] = self.display

        if session_bus is None:
            bus = self.processes.spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                       "--print-address=1"], stdout=subprocess.PIPE)
            address = bus.stdout.readline().decode().strip()
            if not address.startswith("unix:"):
                raise StepFailed("el bus de sesión no arrancó:\n" + self.processes.log_tail(bus))
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            if self.accessibility:
                # On someone else's display the launcher must leave the X root
                # window alone (without DISPLAY it does): that display's other
                # programs keep their own bus. On ours it needs DISPLAY, which
                # its registry then uses for synthesized keys.
                launcher_env = dict(env)
                if not self.own_display:
                    launcher_env.pop("DISPLAY", None)
                self.processes.spawn("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher",
                                                             "--launch-immediately"], env=launcher_env)
                self.wait(lambda: a11y_bus_on(env), "el bus de accesibilidad responde")
        else:
            env["DBUS_SESSION_BUS_ADDRESS"] = session_bus
        if self.accessibility:
            os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS") if k in env})
            if "XDG_RUNTIME_DIR" in env:
                os.environ["XDG_RUNTIME_DIR"] = env["XDG_RUNTIME_DIR"]
            os.environ.pop("AT_SPI_BUS_ADDRESS", None)
            self._load_atspi()

    def close(self):
        self.processes.end_all()
        remove_serial_locks(self.tmp)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- programs ---------------------------------------------------------

    def launch(self, label, argv, extra_env=None, cwd=None, pass_fds=(), stdout=None):
        """Starts a program on this desktop; returns its process."""
        env = dict(self.env)
        env.update(extra_env or {})
        return self.processes.spawn(label, argv, env=env, cwd=cwd, pass_fds=pass_fds, stdout=stdout)

    def spawn_helper(self, label, argv):
        """A helper process that the desktop ends with the rest."""
        return self.processes.spawn(label, argv)

    def end(self, proc, grace=3.0):
        """Ends one program now; returns its resource usage if this reaped it."""
        return self.processes.end(proc, grace)

    def serial_cable(self, first, second, label="socat"):
        """A virtual serial cable whose ends are the links first and second
        (paths in this desktop's folder). Returns once both ends exist."""
        try:
            return SerialCable(self.processes, first, second, label)
        except RuntimeError as error:
            self.fail(str(error))

    def process_alive(self, proc):
        return proc.poll() is None

    def log_tail(self, which, lines=30):
        return self.processes.log_tail(which, lines)

    def port_said(self, proc, which="tcp", timeout=DEFAULT_TIMEOUT, nth=1):
        """The port Tormelo got for a port 0 ("tcp" or "web"), once it says it;
        nth: the port of the nth opening of its station window."""
        return self.wait(lambda: said_port(self.processes.log_text(proc), which, nth),
                         "Tormelo dice en qué puerto %s escucha" % which.upper(), timeout,
                         detail=lambda: self.processes.log_tail(proc, 5))

    def logs(self):
        return self.processes.logs()

    def application(self, name, timeout=DEFAULT_TIMEOUT, pid=None):
        """The accessible application of that name (and process, if given),
        once it is on the bus."""
        def look():
            for app in self.applications():
                if atspi.name(app) != name:
                    continue
                if pid is None or atspi.safe(lambda: app.get_process_id()) == pid:
                    return app
            return None
        return self.wait(look, "el programa %s aparece en el árbol de accesibilidad" % name, timeout)

    def applications(self):
        desktop = self._atspi.Registry.getDesktop(0)
        return [app for app in (atspi.safe(lambda i=i: desktop.getChildAtIndex(i))
                                for i in range(desktop.childCount)) if app is not None]

    # ---- steps, waits and evidence ----------------------------------------

    def step(self, text):
        """Names what the test is doing now, for the failure report."""
        self._step = text
        if not self.quiet:
            print("paso:", text, flush=True)

    def wait(self, condition, what, timeout=DEFAULT_TIMEOUT, show=None, detail=None):
        """Polls condition until it gives something truthy; returns it.
        detail() may add what was seen to the failure report."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            try:
                result = condition()
                if result:
                    return result
            except StepFailed:
                raise
            except Exception as error:  # the tree changes under us while windows open
                last_error = error
            if time.monotonic() >= deadline:
                break
            time.sleep(POLL_INTERVAL)
        self.fail("no se cumplió en %.0f s: %s%s%s" % (
            timeout, what, "" if detail is None else ": " + atspi.safe(detail, "?"),
            "" if last_error is None else " (último error: %r)" % last_error), show)

    def fail(self, message, show=None):
        shot = self.screenshot("fallo")
        report = ["PASO FALLIDO: %s" % self._step, message, "captura: %s" % shot]
        if self._atspi is not None:
            report.append("árbol de accesibilidad:")
            try:
                for root in ([show] if show is not None else self.applications()):
                    report.append(atspi.dump(root))
            except Exception as error:
                report.append("(no se pudo leer el árbol: %r)" % error)
        report.append(self.logs())
        print("\n".join(report), flush=True)
        raise StepFailed(message)

    def window(self, title, app=None, timeout=DEFAULT_TIMEOUT, role=None):
        """A shown top-level window with that title (and role, if given: a
        program's "frame" rather than its "alert" boxes of the same title)."""
        def look():
            for candidate in ([app] if app is not None else self.applications()):
                for win in atspi.children(candidate):
                    if atspi.name(win) == title and (role is None or atspi.role(win) == role) and atspi.showing(win):
                        return win
            return None
        return self.wait(look, "la ventana %r se muestra" % title, timeout, show=app)

    def wait_equal(self, value, expected, what, timeout=DEFAULT_TIMEOUT, show=None):
        """Polls value() until it equals expected; the failure names the last value seen."""
        seen = []

        def check():
            seen[:] = [value()]
            return seen[0] == expected
        self.wait(check, what, timeout, show,
                  detail=lambda: "se esperaba %r, se vio %r" % (expected, seen[0] if seen else None))

    def no_window(self, title, app, timeout=DEFAULT_TIMEOUT):
        self.wait(lambda: not any(atspi.name(w) == title and atspi.showing(w) for w in atspi.children(app)),
                  "la ventana %r se cierra" % title, timeout, show=app)

    # ---- X windows (no window manager here) -------------------------------

    def close_window(self, title):
        """Asks the window to close as a window manager does for its close box
        (WM_DELETE_WINDOW); the program then runs its own close handling."""
        try:
            with x11.Display(self.display) as dpy:
                for window in dpy.window(title):
                    dpy.close(window)
        except Exception as error:
            self.fail("no se pudo pedir el cierre de la ventana %r: %r" % (title, error))

    def move_window(self, title, left, top):
        """Places a window where a window manager would let the user drag it
        (these displays have none, so windows otherwise pile up at the corner)."""
        try:
            with x11.Display(self.display) as dpy:
                for window in dpy.window(title):
                    dpy.move(window, left, top)
        except Exception as error:
            self.fail("no se pudo mover la ventana %r: %r" % (title, error))

    def window_geometry(self, title):
        """(left, top, width, height) of the newest shown X window of that title,
        in the screen's pixels (whatever scale the program draws at)."""
        with x11.Display(self.display) as dpy:
            return dpy.geometry(dpy.window(title)[-1])

    def window_painted(self, title):
        """Whether the newest shown X window of that title has drawn all of itself."""
        with x11.Display(self.display) as dpy:
            return dpy.painted(dpy.window(title)[-1])

    def screenshot(self, label, path=None):
        """Saves the whole screen as PNG; returns the path (or why it could not)."""
        if path is None:
            os.makedirs(self.artifacts, exist_ok=True)
            self._screenshot_count += 1
            safe_step = re.sub(r"[^\w-]+", "_", self._step)[:60]
            path = os.path.join(self.artifacts, "%s-%02d-%s-%s.png" % (
                self.name, self._screenshot_count, label, safe_step))
        try:
            with x11.Display(self.display) as dpy:
                return dpy.picture(path)
        except Exception as error:
            return "(sin captura: %r)" % error

    def screenshot_window(self, title, path):
        """Saves one top-level window, found by its exact X title, as PNG."""
        with x11.Display(self.display) as dpy:
            return dpy.picture(path, dpy.geometry(dpy.window(title)[-1]))

    # ---- keyboard ---------------------------------------------------------

    def press_keys(self, *keys):
        """Keys by X keysym name (Down, Return, Escape, Home), to the focused window."""
        for key in keys:
            self._atspi.Registry.generateKeyboardEvent(KEYSYMS[key], None, self._atspi.KEY_SYM)


KEYSYMS = {"Return": 0xFF0D, "Escape": 0xFF1B, "Down": 0xFF54, "Up": 0xFF52, "Home": 0xFF50,
           "End": 0xFF57, "Tab": 0xFF09, "space": 0x20}
