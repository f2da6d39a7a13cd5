"""Drives the built programs as a screen-reader user would: through the
accessibility tree (AT-SPI) of a private X server, never through a back door.

A Desktop owns everything it starts (Xvfb, a session bus, the accessibility
bus, the programs) and ends all of it on close. Every wait is on a condition
with a timeout; a failed wait prints what the tree showed, keeps a screenshot
and raises StepFailed.
"""

import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time
import warnings

# The bindings warn about their own deprecated calls on every use.
warnings.filterwarnings("ignore", category=DeprecationWarning)
warnings.filterwarnings("ignore", category=ImportWarning)

DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.05


class StepFailed(AssertionError):
    pass


def free_tcp_port():
    """A port nobody listens on now. The system's pick first; when its
    ephemeral range is used up (a flood of closed connections waiting out
    TIME_WAIT), a free port below that range."""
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
    raise StepFailed("no hay ningún puerto TCP libre")


SERIAL_LOCK_DIRS = ("/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                    "/var/tmp")


def copy_catalogue(bin_dir, folder, hours=None):
    """A copy of the built catalogue in folder, with the given irrigation
    hours ({crop: hours}) stored in it; returns its path."""
    path = os.path.join(folder, "cultivos.mdb")
    shutil.copyfile(os.path.join(bin_dir, "cultivos.mdb"), path)
    if hours:
        with sqlite3.connect(path) as db:
            db.executemany("UPDATE cultivo SET tiempo = ? WHERE nombre = ?",
                           [(h, crop) for crop, h in hours.items()])
    return path


def remove_serial_locks(folder):
    """Removes the serial-port lock files left for ports under folder by
    programs that were ended by a signal (their names hold the port's path)."""
    prefix = "LCK.." + folder.replace("/", "_")
    for lock_dir in SERIAL_LOCK_DIRS:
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


def _end_group(proc, grace=3.0):
    """Ends a child started in a session of its own, with everything it forked."""
    if proc is None or proc.poll() is not None and not _group_alive(proc.pid):
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            proc.poll()
            if not _group_alive(proc.pid):
                return
            time.sleep(POLL_INTERVAL)
    proc.wait(timeout=grace)


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


class Desktop:
    """A private display with a session bus and the accessibility bus."""

    def __init__(self, name="system", artifacts=None, width=1280, height=1024):
        self.name = name
        self.tmp = tempfile.mkdtemp(prefix="sarvelo-%s-" % name)
        # Screenshots of failing steps outlive the temporary folder.
        self.artifacts = artifacts or os.environ.get("SARVELO_ARTIFACTS") or os.path.join(
            tempfile.gettempdir(), "sarvelo-system-artifacts-%d" % os.getuid())
        self.size = (width, height)
        self.env = None
        self.display = None
        self._procs = []  # (label, Popen, log path), started in sessions of their own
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

    def start(self):
        env = dict(os.environ)
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        home = os.path.join(self.tmp, "home")
        os.mkdir(home)
        for var in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY",
                    "SESSION_MANAGER", "XAUTHORITY"):
            env.pop(var, None)
        env.update({
            "XDG_RUNTIME_DIR": runtime,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
            "LC_ALL": "C.UTF-8",
        })
        self.env = env

        self.display = self._start_xvfb()
        env["DISPLAY"] = self.display

        bus = self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--print-address=1"], capture_stdout=True)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise StepFailed("el bus de sesión no arrancó:\n" + self._log_tail(bus))
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        self._spawn("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.wait(lambda: self._a11y_bus_ready(), "el bus de accesibilidad responde")
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        self._load_atspi()

    def _start_xvfb(self):
        """A display number of our own: lock files in /tmp are not always kept,
        so a number counts as free only with neither a lock nor a socket, and a
        server that fails to start is tried again on another number."""
        rng = random.Random()
        for _ in range(30):
            number = rng.randint(100, 9999)
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            rfd, wfd = os.pipe()
            # -noreset: otherwise the server resets whenever its last client
            # leaves (the bus launcher's brief visit), refusing whoever connects then.
            xvfb = self._spawn("Xvfb", ["Xvfb", ":%d" % number, "-displayfd", str(wfd), "-nolisten", "tcp",
                                        "-noreset", "-screen", "0", "%dx%dx24" % self.size], pass_fds=(wfd,))
            os.close(wfd)
            with os.fdopen(rfd, "rb") as pipe:
                ready = pipe.readline().strip()  # written once the server accepts clients
            if ready == str(number).encode() and xvfb.poll() is None:
                return ":%d" % number
            _end_group(xvfb)
        raise StepFailed("Xvfb no arrancó:\n" + self.logs())

    def _a11y_bus_ready(self):
        # Asks without activating, so the bus never starts a second launcher.
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              "string:org.a11y.Bus"], env=self.env, capture_output=True, timeout=10)
        return out.returncode == 0 and b"boolean true" in out.stdout

    def close(self):
        for label, proc, _ in reversed(self._procs):
            _end_group(proc)
            if proc.stdout:
                proc.stdout.close()
        self._procs.clear()
        remove_serial_locks(self.tmp)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _spawn(self, label, argv, pass_fds=(), capture_stdout=False, env=None, cwd=None):
        log_path = os.path.join(self.tmp, "%s-%d.log" % (re.sub(r"\W", "_", label), len(self._procs)))
        log = open(log_path, "wb")
        proc = subprocess.Popen(argv, env=env or self.env or os.environ, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE if capture_stdout else log, stderr=log,
                                pass_fds=pass_fds, start_new_session=True, cwd=cwd)
        log.close()
        self._procs.append((label, proc, log_path))
        return proc

    def _log_tail(self, proc, lines=30):
        for label, p, path in self._procs:
            if p is proc:
                try:
                    with open(path, "rb") as f:
                        text = f.read().decode("utf-8", "replace")
                except OSError:
                    return ""
                return "\n".join(text.splitlines()[-lines:])
        return ""

    def logs(self):
        return "\n".join("--- %s (pid %d, %s) ---\n%s" % (
            label, p.pid, "vivo" if p.poll() is None else "salió %s" % p.returncode, self._log_tail(p))
            for label, p, _ in self._procs)

    # ---- programs ---------------------------------------------------------

    def launch(self, label, argv, extra_env=None, cwd=None):
        """Starts a program on this desktop; returns its process."""
        env = dict(self.env)
        env.update(extra_env or {})
        return self._spawn(label, argv, env=env, cwd=cwd)

    def spawn_helper(self, label, argv):
        """A helper process (socat) that the desktop ends with the rest."""
        return self._spawn(label, argv)

    def serial_cable(self, first, second):
        """A virtual serial cable: a socat pseudo-terminal pair whose ends are
        the links first and second. Returns once both ends exist."""
        cable = self.spawn_helper("socat", ["socat", "pty,raw,echo=0,link=%s" % first,
                                            "pty,raw,echo=0,link=%s" % second])
        self.wait(lambda: os.path.exists(first) and os.path.exists(second),
                  "socat ha creado los dos extremos de la línea")
        return cable

    def process_alive(self, proc):
        return proc.poll() is None

    def application(self, name, timeout=DEFAULT_TIMEOUT, pid=None):
        """The accessible application of that name (and process, if given),
        once it is on the bus."""
        def look():
            desktop = self._atspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = _safe(lambda: desktop.getChildAtIndex(i))
                if app is None or _safe(lambda: app.name) != name:
                    continue
                if pid is None or _safe(lambda: app.get_process_id()) == pid:
                    return app
            return None
        return self.wait(look, "el programa %s aparece en el árbol de accesibilidad" % name, timeout)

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
            except Exception as error:  # the tree changes under us while windows open
                last_error = error
            if time.monotonic() >= deadline:
                break
            time.sleep(POLL_INTERVAL)
        self.fail("no se cumplió en %.0f s: %s%s%s" % (
            timeout, what, "" if detail is None else ": " + _safe(detail, "?"),
            "" if last_error is None else " (último error: %r)" % last_error), show)

    def fail(self, message, show=None):
        shot = self.screenshot("fallo")
        report = ["PASO FALLIDO: %s" % self._step, message, "captura: %s" % shot]
        if self._atspi is not None:
            report.append("árbol de accesibilidad:")
            try:
                for root in ([show] if show is not None else self.applications()):
                    report.append(dump(root))
            except Exception as error:
                report.append("(no se pudo leer el árbol: %r)" % error)
        report.append(self.logs())
        text = "\n".join(report)
        print(text, flush=True)
        raise StepFailed(message)

    def window(self, title, app=None, timeout=DEFAULT_TIMEOUT):
        """A shown top-level window with that title, of app or of any program."""
        def look():
            for candidate in ([app] if app is not None else self.applications()):
                for win in children(candidate):
                    if name(win) == title and showing(win):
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

    def close_window(self, title):
        """Asks the window to close as a window manager does for its close box
        (WM_DELETE_WINDOW); the program then runs its own close handling."""
        try:
            _x11_close_window(self.display, title)
        except Exception as error:
            self.fail("no se pudo pedir el cierre de la ventana %r: %r" % (title, error))

    def move_window(self, title, left, top):
        """Places a window where a window manager would let the user drag it
        (these displays have none, so windows otherwise pile up at the corner)."""
        try:
            _x11_move_window(self.display, title, left, top)
        except Exception as error:
            self.fail("no se pudo mover la ventana %r: %r" % (title, error))

    def no_window(self, title, app, timeout=DEFAULT_TIMEOUT):
        self.wait(lambda: not any(name(w) == title and showing(w) for w in children(app)),
                  "la ventana %r se cierra" % title, timeout, show=app)

    def applications(self):
        desktop = self._atspi.Registry.getDesktop(0)
        return [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]

    def screenshot(self, label, path=None):
        """Saves the whole screen as PNG; returns the path (or why it could not)."""
        if path is None:
            os.makedirs(self.artifacts, exist_ok=True)
            self._screenshot_count += 1
            safe_step = re.sub(r"[^\w-]+", "_", self._step)[:60]
            path = os.path.join(self.artifacts, "%s-%02d-%s-%s.png" % (
                self.name, self._screenshot_count, label, safe_step))
        try:
            subprocess.run(["import", "-display", self.display, "-window", "root", path],
                           env=self.env, capture_output=True, timeout=30, check=True)
        except Exception as error:
            return "(sin captura: %r)" % error
        return path

    def screenshot_window(self, title, path):
        """Saves one top-level window, found by its exact X title, as PNG."""
        ids = []
        _x11_windows(self.display, title, lambda x, dpy, window: ids.append(window))
        subprocess.run(["import", "-display", self.display, "-window", hex(ids[-1]), path],
                       env=self.env, capture_output=True, timeout=30, check=True)
        return path

    # ---- keyboard ---------------------------------------------------------

    def press_keys(self, *keys):
        """Keys by X keysym name (Down, Return, Escape, Home), to the focused window."""
        for key in keys:
            self._atspi.Registry.generateKeyboardEvent(KEYSYMS[key], None, self._atspi.KEY_SYM)


KEYSYMS = {"Return": 0xFF0D, "Escape": 0xFF1B, "Down": 0xFF54, "Up": 0xFF52, "Home": 0xFF50,
           "End": 0xFF57, "Tab": 0xFF09, "space": 0x20}


def _x11_windows(display_name, title, act):
    """Runs act(xlib, display, window) on every shown top-level X window of that title."""
    import ctypes
    import ctypes.util
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]

    def viewable(dpy, window):
        attributes = Attributes()
        return x.XGetWindowAttributes(dpy, window, ctypes.byref(attributes)) and attributes.map_state == 2

    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("no se pudo abrir la pantalla %s" % display_name)
    try:
        root = x.XDefaultRootWindow(dpy)
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(dpy, root, ctypes.byref(root_ret), ctypes.byref(parent_ret), ctypes.byref(kids),
                     ctypes.byref(count))
        targets = []
        for i in range(count.value):
            got = ctypes.c_char_p()
            if x.XFetchName(dpy, kids[i], ctypes.byref(got)) and got.value is not None:
                if got.value.decode("utf-8", "replace") == title and viewable(dpy, kids[i]):
                    targets.append(kids[i])
                x.XFree(got)
        if kids:
            x.XFree(kids)
        if not targets:
            raise RuntimeError("ninguna ventana X se llama %r" % title)
        for window in targets:
            act(x, dpy, window)
        x.XFlush(dpy)
    finally:
        x.XCloseDisplay(dpy)


def _x11_close_window(display_name, title):
    import ctypes

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    def send_delete(x, dpy, window):
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))

    _x11_windows(display_name, title, send_delete)


def _x11_move_window(display_name, title, left, top):
    _x11_windows(display_name, title, lambda x, dpy, window: x.XMoveWindow(dpy, window, left, top))


def _safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


# ---- reading the tree -------------------------------------------------------

def role(acc):
    return _safe(lambda: acc.getRoleName(), "?")


def name(acc):
    return _safe(lambda: acc.name, "") or ""


def states(acc):
    import pyatspi
    st = _safe(lambda: acc.getState())
    if st is None:
        return set()
    return {pyatspi.stateToString(s) for s in st.getStates()}


def showing(acc):
    return "showing" in states(acc)


def enabled(acc):
    return "enabled" in states(acc)


def checked(acc):
    return "checked" in states(acc)


def text(acc):
    """The text of a text box (or the name of anything else)."""
    t = _safe(lambda: acc.queryText())
    if t is None:
        return name(acc)
    return t.getText(0, -1)


def children(acc):
    count = _safe(lambda: acc.childCount, 0)
    out = []
    for i in range(count):
        child = _safe(lambda: acc.getChildAtIndex(i))
        if child is not None:
            out.append(child)
    return out


def walk(acc):
    """Every accessible under acc, acc first, depth first in tree order."""
    stack = [acc]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(reversed(children(node)))


def find_all(root, role_name=None, name_is=None, pred=None):
    out = []
    for node in walk(root):
        if role_name is not None and role(node) != role_name:
            continue
        if name_is is not None and name(node) != name_is:
            continue
        if pred is not None and not pred(node):
            continue
        out.append(node)
    return out


def find(root, role_name=None, name_is=None, pred=None):
    found = find_all(root, role_name, name_is, pred)
    return found[0] if found else None


def extents(acc):
    """(x, y, width, height) on the screen."""
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def list_entries(acc):
    return [name(c) for c in children(acc) if role(c) in ("list item", "table cell")]


def dump(acc, indent=0, limit=400):
    lines = []
    count = [0]

    def visit(node, depth):
        if count[0] >= limit:
            return
        count[0] += 1
        st = states(node) & {"checked", "enabled", "showing", "focused", "selected", "active"}
        extra = ""
        if role(node) == "text":
            extra = " texto=%r" % _safe(lambda: text(node), "")
        lines.append("%s%s %r %s%s" % ("  " * depth, role(node), name(node), sorted(st), extra))
        for child in children(node):
            visit(child, depth + 1)

    visit(acc, indent)
    if count[0] >= limit:
        lines.append("... (árbol recortado)")
    return "\n".join(lines)


# ---- acting -----------------------------------------------------------------

def do_action(acc, *names):
    """Runs the first of the named actions the accessible offers."""
    action = acc.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for wanted in names:
        if wanted in offered:
            action.doAction(offered.index(wanted))
            return wanted
    raise StepFailed("%s %r no ofrece %s (ofrece %s)" % (role(acc), name(acc), names, offered))


def press(acc):
    """Presses a button or a menu item."""
    return do_action(acc, "Press", "press", "Click", "click", "Toggle", "ShowMenu")


def set_text(acc, value):
    acc.queryEditableText().setTextContents(value)


def grab_focus(acc):
    acc.queryComponent().grabFocus()


def choose_menu(desk, win, menu_name, item_name):
    """Opens a menu of the window's menu bar and chooses one of its items."""
    menu = desk.wait(lambda: find(win, "menu item", menu_name, pred=lambda a: role(a.parent) == "menu bar"),
                     "el menú %r existe" % menu_name, show=win)
    do_action(menu, "ShowMenu", "Press")
    item = desk.wait(lambda: find(win, "menu item", item_name, pred=showing),
                     "la opción %r del menú %r se muestra" % (item_name, menu_name), show=win)
    _deliver(lambda: press(item))


def choose_combo(desk, combo, entry):
    """Picks an entry of a combo box as a keyboard user does: open, move, Enter."""
    popup = find(combo, "list")
    entries = list_entries(popup) if popup is not None else []
    if entry not in entries:
        desk.fail("%r no está en la lista del cuadro combinado: %s" % (entry, entries), show=combo)
    do_action(combo, "ShowMenu", "Press")
    desk.wait(lambda: showing(find(combo, "list")), "la lista del cuadro combinado se despliega", show=combo)
    desk.press_keys("Home", *(["Down"] * entries.index(entry)), "Return")
    desk.wait(lambda: not showing(find(combo, "list")), "la lista del cuadro combinado se cierra", show=combo)


def _deliver(action):
    """Runs an action whose handler may open a modal box: the call may then time
    out waiting for the reply although the action was delivered."""
    try:
        action()
    except StepFailed:
        raise
    except Exception as error:
        if "timeout" not in str(error).lower() and "timed out" not in str(error).lower():
            raise


def press_button(desk, window, caption, timeout=DEFAULT_TIMEOUT):
    """Presses a button once it is there and enabled."""
    button = desk.wait(lambda: find(window, "push button", caption, pred=enabled),
                       "el botón %r está disponible" % caption, timeout, show=window)
    press(button)


def answer_input(desk, app, title, prompt, answer):
    """Answers a program's input box: types the answer, presses OK, waits for it to close."""
    box = desk.wait(lambda: find(app, "dialog", title, pred=showing), "se abre el cuadro %r" % prompt, show=app)
    desk.wait(lambda: find(box, "label", prompt), "el cuadro pregunta %r" % prompt, show=box)
    set_text(find(box, "text"), answer)
    press(find(box, "push button", "OK") or find(box, "push button", "Aceptar"))
    desk.wait(lambda: find(app, "label", prompt, pred=showing) is None, "se cierra el cuadro %r" % prompt, show=app)
