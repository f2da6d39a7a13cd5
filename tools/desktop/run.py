# SPDX-License-Identifier: GPL-3.0-or-later
"""What ./scripts/run starts: the whole system on this machine, the station
window opened for the user; with no display, under Xvfb, ending after a
screenshot. Run: PYTHONPATH=. /usr/bin/python3 -m tools.desktop.run --help"""

import argparse
import datetime
import errno
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from . import atspi
from .atspi import StepFailed
from .ports import listened_on
from .session import Desktop, a11y_bus_activatable, a11y_bus_on

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_PORT = 1007
SCREEN = (2120, 1200)
# No window manager on a private display: the console and the monitor go beside the station.
PLACES = {"IP": (1450, 0), "Monitoreo de Cultivos": (1450, 420)}
CAP_NET_BIND_SERVICE = 10

USAGE = """\
Uso: ./scripts/run [OPCIONES]

Instala lo que falta para ejecutar, compila los programas en build-run/ y
arranca el sistema completo en esta máquina: la estación (Tormelo) y el monitor
serie (Dorvex) en los dos extremos de un cable serie virtual (un par de
pseudoterminales de socat), la consola remota (IP) apuntada a 127.0.0.1 y al
puerto de la estación, y abre la ventana de la estación (Archivo > Iniciar
Sesion). Con pantalla funciona hasta Ctrl-C; sin pantalla lo arranca todo bajo
Xvfb, guarda una captura de las ventanas, dice dónde y termina.

Opciones:
  --station-serial PUERTO  puerto serie real de la estación (con --monitor-serial)
  --monitor-serial PUERTO  puerto serie real del monitor (con --station-serial)
  --tcp-port N             puerto TCP de la estación (1 a 65535); sin él, 1007
                           si la estación puede escuchar ahí, si no uno libre
  --headless               usa Xvfb aunque haya pantalla
  --screenshot ARCHIVO     dónde guardar la captura: un archivo .png en una
                           carpeta que exista y se pueda escribir
  --no-build               no instala ni compila: usa lo ya compilado en
                           build-run/bin (sin él, nada arranca)
  -h, --help               muestra esta ayuda y termina

Variables: SARVELO_STATION_SERIAL, SARVELO_MONITOR_SERIAL, SARVELO_TCP_PORT y
SARVELO_SCREENSHOT dan lo mismo que las opciones; SARVELO_BIN, la carpeta de
programas ya compilados (sin compilar nada); SARVELO_RUN_BUILD, la carpeta de
compilación (build-run/).

Todo se comprueba antes de arrancar nada: un valor no válido (de una opción o
de una variable) se rechaza con un mensaje que la nombra.

Los programas arrancan con las opciones de esta ejecución: no leen sus
archivos de opciones (~/.config/sarvelo/), que quedan como estaban.

Mientras compila lo dice en una línea; la salida de la compilación solo se
muestra si falla.

Códigos de salida: 0 el sistema arrancó (sin pantalla: captura guardada);
1 un programa mostró un error o terminó (se muestra su texto), o la
compilación falló; 2 opciones o variables no válidas, o nada compilado que
arrancar; 130 Ctrl-C.
"""

VALUE_OPTIONS = {"--station-serial": "station_serial", "--monitor-serial": "monitor_serial",
                 "--tcp-port": "tcp_port", "--screenshot": "screenshot"}


class UsageError(Exception):
    pass


class ProgramError(Exception):
    """A program showed an error box, or ended, instead of its window."""


def say(*parts):
    print(*parts, flush=True)


VARIABLES = {"station_serial": "SARVELO_STATION_SERIAL", "monitor_serial": "SARVELO_MONITOR_SERIAL",
             "tcp_port": "SARVELO_TCP_PORT", "screenshot": "SARVELO_SCREENSHOT"}


class _Options(argparse.ArgumentParser):
    """The command line as argparse reads it, without argparse's own words:
    every refusal is a UsageError in the user's language."""

    def __init__(self):
        super().__init__(add_help=False, allow_abbrev=False, exit_on_error=False)
        for option, key in VALUE_OPTIONS.items():
            self.add_argument(option, dest=key)
        self.add_argument("--headless", action="store_true")
        self.add_argument("--no-build", dest="build", action="store_false")
        self.add_argument("-h", "--help", action="store_true")

    def error(self, message):
        # Only reached for refusals this parser's options cannot make.
        raise UsageError("Opciones no válidas.")

    def read(self, argv):
        """The options given, each None where not given."""
        try:
            given, unknown = self.parse_known_args(argv)
        except argparse.ArgumentError as error:
            names = (error.argument_name or "").split("/")
            # A value option fails only for want of its value; a flag only
            # for a value given to it (--headless=sí).
            if names[0] in VALUE_OPTIONS:
                raise UsageError("Falta el valor de la opción %s." % names[0]) from None
            raise UsageError("Opción desconocida: %s" % next(
                (arg for arg in argv if arg not in names and arg.startswith(tuple(names))), names[0])) from None
        if unknown:
            raise UsageError("Opción desconocida: %s" % unknown[0])
        for option, key in VALUE_OPTIONS.items():
            if getattr(given, key) == "":
                raise UsageError("La opción %s no puede quedar vacía." % option)
        return given


def parse(argv, environ):
    """The options, each value checked for what can be known without starting
    anything. A refusal names the option or the variable that gave the value."""
    given = _Options().read(list(argv))
    opts = {"headless": given.headless, "build": given.build, "help": given.help}
    said = {}  # which option or variable gave each value, for the messages
    for option, key in VALUE_OPTIONS.items():
        value = getattr(given, key)
        opts[key], said[key] = (value, option) if value is not None else (environ.get(VARIABLES[key], ""),
                                                                          VARIABLES[key])
    opts["said"] = said
    if not opts["help"]:
        check(opts, said)
    return opts


def check(opts, said):
    """What can be known of the values before anything starts."""
    port = opts["tcp_port"]
    if port and not (port.isdigit() and 1 <= int(port) <= 65535):
        raise UsageError("%s debe ser un número de puerto TCP de 1 a 65535, no \"%s\"." % (said["tcp_port"], port))
    opts["tcp_port"] = int(port) if port else None
    if bool(opts["station_serial"]) != bool(opts["monitor_serial"]):
        raise UsageError("Indique los dos puertos serie (--station-serial y --monitor-serial) o ninguno.")
    for key in ("station_serial", "monitor_serial"):
        if opts[key] and not os.path.exists(opts[key]):
            raise UsageError("%s: no existe el puerto serie %s." % (said[key], opts[key]))
    if opts["screenshot"]:
        opts["screenshot"] = os.path.abspath(opts["screenshot"])
        problem = unwritable_picture(opts["screenshot"])
        if problem:
            raise UsageError("%s: %s" % (said["screenshot"], problem))


# The reasons a file cannot be written, in the messages' language.
WHY = {errno.EACCES: "esta cuenta no tiene permiso", errno.EPERM: "esta cuenta no tiene permiso",
       errno.EROFS: "el sistema de archivos es de solo lectura", errno.ENOSPC: "no queda espacio",
       errno.ENOENT: "no existe", errno.ENOTDIR: "una parte de la ruta no es una carpeta"}


def why(error):
    return WHY.get(error.errno, error.strerror or str(error))


def unwritable_picture(path):
    """Why a PNG picture cannot be saved at path, or None. Tried for real
    (a file created in the folder and removed, an existing one opened to add
    to, which changes nothing): permissions alone do not tell root's answer
    on a read-only file system."""
    folder = os.path.dirname(path)
    if os.path.isdir(path):
        return "%s es una carpeta; indique un archivo .png dentro de ella." % path
    if not path.lower().endswith(".png"):
        return "la captura se guarda en PNG: el nombre del archivo debe terminar en .png (%s)." % path
    if not os.path.isdir(folder):
        return "la carpeta %s no existe; créela o elija otra." % folder
    try:
        if os.path.exists(path):
            with open(path, "ab"):
                pass
        else:
            fd, probe = tempfile.mkstemp(dir=folder, prefix=".sarvelo-", suffix=".png")
            os.close(fd)
            os.unlink(probe)
    except OSError as error:
        # A folder that takes no new files (as under /proc) says "no such file".
        reason = "la carpeta no admite archivos nuevos" if error.errno == errno.ENOENT else why(error)
        return "no se puede escribir %s (%s); elija otro archivo." % (path, reason)
    return None


def missing_programs(bin_dir):
    """The built files the run needs and bin_dir lacks (the station and its
    catalogue), and the other two programs it lacks, which the run can do without."""
    needed = [name for name in ("Tormelo",) if not os.access(os.path.join(bin_dir, name), os.X_OK)]
    if not os.path.isfile(os.path.join(bin_dir, "cultivos.mdb")):
        needed.append("cultivos.mdb")
    optional = [name for name in ("Dorvex", "IP") if not os.access(os.path.join(bin_dir, name), os.X_OK)]
    return needed, optional


BUILD_WORK = re.compile(r"\b(Building|Linking|Generating|error|warning)\b", re.IGNORECASE)


def quiet_build(command, out=sys.stdout, says="Compilando..."):
    """Runs the build command. Its own output (the build tools' English) is
    held: once it compiles, links or complains, says is printed instead, one
    line; all of it is shown only if the build fails. A build with nothing to
    do prints nothing. Returns the command's exit code."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    held = []
    working = False
    for raw in proc.stdout:
        line = raw.decode("utf-8", "replace")
        held.append(line)
        if not working and BUILD_WORK.search(line):
            working = True
            out.write(says + "\n")
            out.flush()
    code = proc.wait()
    if code != 0:
        out.write("".join(held))
    out.flush()
    return code


def build():
    """Installs what running needs (its output as it comes), then builds the
    programs only (scripts/lib/common.sh), quiet when nothing changed."""
    common = os.path.join(ROOT, "scripts", "lib", "common.sh")
    installed = subprocess.run(["bash", "-c", 'source "$1" && install_missing_packages run', "install", common])
    if installed.returncode != 0:
        return False
    folder = os.environ.get("SARVELO_RUN_BUILD") or os.path.join(ROOT, "build-run")
    return quiet_build(["bash", "-c", 'source "$1" && build_for_run', "build_for_run", common],
                       says="Compilando los programas en %s (la primera vez tarda unos minutos)..." % folder) == 0


def binary_may_bind_low_ports(path):
    """Whether the program file carries the capability to listen below 1024
    (cap_net_bind_service, effective), read from its extended attribute."""
    try:
        data = os.getxattr(path, "security.capability")
    except OSError:
        return False
    if len(data) < 12:
        return False
    magic, permitted = struct.unpack_from("<II", data)
    return bool(magic & 0x1) and bool(permitted & (1 << CAP_NET_BIND_SERVICE))


def station_may_listen(tormelo, port):
    """Whether the station itself may listen on port: nobody listens there,
    and its user, the system or its program file allows a port that low. The
    station's own answer decides in the end (see start_station)."""
    if listened_on(port):
        return False
    if port >= 1024 or os.geteuid() == 0:
        return True
    try:
        with open("/proc/sys/net/ipv4/ip_unprivileged_port_start") as f:
            if int(f.read()) <= port:
                return True
    except (OSError, ValueError):
        pass
    return binary_may_bind_low_ports(tormelo)


def setcap_command(tormelo):
    """The README's command that lets this station file listen below 1024,
    with the file's full path, to be run from anywhere."""
    return "sudo setcap cap_net_bind_service=+ep %s" % os.path.abspath(tormelo)


def guest_environment(environ, folder):
    """What everything the run starts (its build included) gets, so that it is
    a guest on the user's account: the programs read a settings folder of the
    run's own, empty, never the user's ~/.config/sarvelo/ (they are given every
    option they need); a runtime folder of the run's own, 0700, where the
    session has none; and Qt's uncategorised warnings off, the only way to
    silence the offscreen and xcb plugins' "does not support
    propagateSizeHints()" (the programs write their own messages themselves).
    The user's own logging rules come after, so they win."""
    config = os.path.join(folder, "config")
    os.mkdir(config, 0o700)
    changed = {"XDG_CONFIG_HOME": config,
               "QT_LOGGING_RULES": ";".join(r for r in ("default.warning=false", environ.get("QT_LOGGING_RULES"))
                                            if r)}
    if not environ.get("XDG_RUNTIME_DIR"):
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        changed["XDG_RUNTIME_DIR"] = runtime
    return changed


def user_settings_files(environ):
    """The user's own settings files, which the run leaves unread."""
    config = environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    folder = os.path.join(config, "sarvelo")
    return [os.path.join(folder, name) for name in ("tormelo.conf", "ip.conf", "dorvex.conf")
            if os.path.exists(os.path.join(folder, name))]


def scale_factor(environ):
    try:
        return max(1.0, float(environ.get("QT_SCALE_FACTOR", "1")))
    except ValueError:
        return 1.0


class Run:
    def __init__(self, opts, bin_dir):
        self.opts = opts
        self.bin = bin_dir
        self.desk = None
        self.catalogue = None
        self.screenshot = opts["screenshot"]
        self.headless = opts["headless"] or not os.environ.get("DISPLAY")
        self.scale = scale_factor(os.environ)

    def program(self, name):
        """The built program, or None for one the checks before the start
        already said is missing."""
        path = os.path.join(self.bin, name)
        return path if os.access(path, os.X_OK) else None

    # ---- waiting for a program's window, or its error -----------------------

    def await_window(self, proc, app_name, title, what, timeout=30, check=None):
        """The program's window titled title (for which check(window) holds, if
        given); ProgramError with its text if it shows a message box (role
        alert or dialog, whatever its title) or ends instead."""
        desk = self.desk

        def look():
            if proc.poll() is not None:
                return ("ended", None)
            for app in desk.applications():
                if atspi.name(app) != app_name or atspi.safe(lambda: app.get_process_id()) != proc.pid:
                    continue
                for win in atspi.children(app):
                    if not atspi.showing(win):
                        continue
                    if atspi.role(win) in atspi.BOX_ROLES:
                        return ("box", win)
                    if atspi.name(win) == title and (check is None or check(win)):
                        return ("window", win)
            return None

        desk.step(what)
        kind, found = desk.wait(look, what, timeout)
        if kind == "window":
            return found
        if kind == "box":
            text = atspi.safe(lambda: atspi.box_text(found), "") or "(un aviso sin texto)"
            raise ProgramError(text, proc, found)
        proc.wait()
        output = desk.log_tail(proc, 20).strip()
        raise ProgramError("%s terminó (código %s) sin mostrar su ventana%s" % (
            app_name, proc.returncode, (":\n" + output) if output else "."), proc, None)

    def dismiss(self, error):
        """Answers the error box as the user would, so the program ends its own way."""
        _, proc, box = error.args
        if box is not None:
            button = atspi.find(box, "push button")
            if button is not None:
                atspi.safe(lambda: atspi.press(button))
        deadline = time.monotonic() + 5
        while proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)

    # ---- the programs ------------------------------------------------------

    def start_station(self, tormelo, serial, port, catalogue):
        proc = self.desk.launch("Tormelo", [tormelo, "--serial-port", serial, "--tcp-port", str(port),
                                            "--catalogue", catalogue])
        main = self.await_window(proc, "Tormelo", "SARVELO", "la ventana principal de la estación")
        atspi.choose_menu(self.desk, main, "Archivo", "Iniciar Sesion")
        # Every box is titled "Sarvelo" too: the station window is the frame with its controls.
        self.await_window(proc, "Tormelo", "Sarvelo", "la ventana de la estación",
                          check=lambda w: atspi.find(w, "combo box") is not None)
        return proc

    def main(self):
        tormelo = self.program("Tormelo")
        if tormelo is None:
            return 1
        port, chosen = self.choose_port(tormelo)
        self.start_desktop()
        station_serial, monitor_serial = self.serial_ends()
        try:
            station, port = self.start_station_on(tormelo, station_serial, port, chosen)
            # Once, when the station listens there.
            say("Puerto TCP de la estación: %d" % port)
            self.start_others(monitor_serial, port)
        except ProgramError as error:
            return self.report(error)
        except StepFailed:
            if self.left_to_the_user():
                return 1
            station = None
        return self.finish(station)

    def choose_port(self, tormelo):
        """The station's TCP port (0: the one the system gives it), and whether
        the run chose it."""
        port = self.opts["tcp_port"]
        if port is not None:
            return port, False
        if station_may_listen(tormelo, DEFAULT_PORT):
            return DEFAULT_PORT, True
        if listened_on(DEFAULT_PORT):
            say("El puerto 1007 ya está ocupado en esta máquina: la estación escucha en otro.")
        else:
            say("El puerto 1007 no se puede usar aquí sin privilegios: la estación escucha en otro. "
                "Para usarlo sin ser root: %s (se pierde al recompilar)." % setcap_command(tormelo))
        return 0, True

    def start_desktop(self):
        size = SCREEN
        if self.headless:
            size = tuple(int(v * self.scale) for v in SCREEN)
        self.desk = desk = Desktop("run", width=size[0], height=size[1], private_home=False)
        desk.quiet = True
        if self.headless:
            desk.start(display=None, session_bus=None)
            say("Sin pantalla: se usa el servidor X virtual %s." % desk.display)
            return
        # A desktop's own accessibility bus is used as it is, so its screen
        # reader sees the programs too; otherwise a private one.
        bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        own = bus and (a11y_bus_on(os.environ) or a11y_bus_activatable(os.environ))
        desk.start(display=os.environ["DISPLAY"], session_bus=bus if own else None)

    def serial_ends(self):
        """The station's and the monitor's serial ports: the real ones given,
        or the two ends of a virtual cable."""
        station_serial, monitor_serial = self.opts["station_serial"], self.opts["monitor_serial"]
        if station_serial:
            say("Puertos serie: estación %s, monitor %s." % (station_serial, monitor_serial))
            return station_serial, monitor_serial
        # Links in this run's folder, not /dev/pts/N: the programs' lock files
        # then carry the folder in their names, so no other run's is in the way.
        cable = self.desk.serial_cable(os.path.join(self.desk.tmp, "tormelo-serial"),
                                       os.path.join(self.desk.tmp, "dorvex-serial"))
        say("Línea serie virtual: la estación escribe en %s (%s)," % (cable.a, os.path.realpath(cable.a)))
        say("el monitor lee de %s (%s)." % (cable.b, os.path.realpath(cable.b)))
        return cable.a, cable.b

    def start_station_on(self, tormelo, serial, port, chosen):
        """The station, and the port it listens on: where the run chose 1007
        and the station itself says it cannot listen there, another one."""
        try:
            station = self.start_station(tormelo, serial, port, self.catalogue)
        except ProgramError as error:
            if not (chosen and port == DEFAULT_PORT and "puerto TCP %d" % port in error.args[0]):
                raise
            self.dismiss(error)
            port = 0
            say("La estación no pudo escuchar en el puerto 1007 y escucha en otro:")
            say(error.args[0])
            station = self.start_station(tormelo, serial, port, self.catalogue)
        # Given port 0, the station says which one the system gave it once its window is open.
        return station, port or self.desk.port_said(station, timeout=10)

    def start_others(self, monitor_serial, port):
        """The monitor and the console that are built, each until its window shows."""
        others = []
        dorvex = self.program("Dorvex")
        if dorvex:
            others.append((self.desk.launch("Dorvex", [dorvex, "--serial-port", monitor_serial]), "Dorvex",
                           "Monitoreo de Cultivos"))
        ip = self.program("IP")
        if ip:
            others.append((self.desk.launch("IP", [ip, "--server", "127.0.0.1", "--port", str(port)]), "IP", "IP"))
        for proc, app_name, title in others:
            self.await_window(proc, app_name, title, "la ventana %s" % title)
        if self.headless:
            for title, (left, top) in PLACES.items():
                if any(t == title for _, _, t in others):
                    self.place(title, int(left * self.scale), int(top * self.scale))

    def left_to_the_user(self):
        """The station window could not be opened by the run: the user is told
        how, with what the programs said. True when the run ends there (no display)."""
        say("No se pudo abrir la ventana de la estación por sí sola: elija Archivo > Iniciar Sesion.")
        for label in ("Tormelo", "Dorvex", "IP"):
            tail = self.desk.log_tail(label, 20).strip()
            if tail:
                say("--- %s ---" % label)
                say(tail)
        return self.headless

    def finish(self, station):
        """Without a display, the screenshot; with one, until Ctrl-C or until
        the station ends (its Salir)."""
        if self.headless:
            shot = self.take_screenshot()
            if shot is None:
                return 1
            say("Captura de las ventanas: %s" % shot)
            return 0
        say("El sistema está en marcha. Ctrl-C lo termina todo.")
        if station is not None:
            station.wait()
        else:
            while True:
                time.sleep(3600)
        say("La estación terminó; se cierra el resto.")
        return 0

    def place(self, title, left, top):
        # Compared in the screen's own pixels, as the window was moved (the
        # programs may draw at another scale, QT_SCALE_FACTOR).
        self.desk.move_window(title, left, top)
        self.desk.wait(lambda: self.desk.window_geometry(title)[:2] == (left, top),
                       "la ventana %s llega a su sitio" % title)
        self.desk.wait(lambda: self.desk.window_painted(title), "la ventana %s se dibuja en su sitio" % title)

    def prepare(self):
        """What can still go wrong before anything starts: the user's copy of
        the catalogue, and the screenshot's default place (under the user's
        cache). None, or the exit code and the reason."""
        if self.headless and not self.screenshot:
            problem = self.default_screenshot()
            if problem:
                return 2, problem
        try:
            self.catalogue = self.user_catalogue()
        except OSError as error:
            return 1, "No se puede copiar el catálogo a %s: %s." % (error.filename, why(error))
        return None

    def default_screenshot(self):
        cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        folder = os.path.join(cache, "sarvelo")
        try:
            os.makedirs(folder, exist_ok=True)
        except OSError as error:
            return ("No se puede crear la carpeta de las capturas %s: %s. Indique otro archivo con "
                    "--screenshot." % (folder, why(error)))
        self.screenshot = os.path.join(folder, "sistema-%s.png" % datetime.datetime.now().strftime("%Y%m%d-%H%M%S"))
        problem = unwritable_picture(self.screenshot)
        if problem:
            return "%s%s Indique otro archivo con --screenshot." % (problem[0].upper(), problem[1:])
        return None

    def take_screenshot(self):
        shot = self.desk.screenshot("pantalla", path=self.screenshot)
        if not os.path.isfile(shot):
            print("No se pudo guardar la captura en %s: %s" % (self.screenshot, shot), file=sys.stderr)
            return None
        return shot

    def report(self, error):
        text, proc, box = error.args
        name = "La estación (Tormelo)" if "Tormelo" in str(proc.args[0]) else os.path.basename(proc.args[0])
        print("%s mostró un error y termina:\n%s" % (name, text) if box is not None else text,
              file=sys.stderr, flush=True)
        if self.headless or self.opts["screenshot"]:
            shot = self.take_screenshot()
            if shot:
                say("Captura del error: %s" % shot)
        self.dismiss(error)
        return 1

    def user_catalogue(self):
        """A writable copy of the catalogue, so the shipped one stays clean."""
        data_home = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
        path = os.path.join(data_home, "sarvelo", "cultivos.mdb")
        if not os.path.isfile(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(os.path.join(self.bin, "cultivos.mdb"), path)
            os.chmod(path, 0o644)
            say("Catálogo copiado a %s (los cambios de tiempo se guardan ahí)." % path)
        else:
            say("Catálogo: %s" % path)
        return path

    def close(self):
        if self.desk is not None:
            self.desk.close()


def _exit_on(signum, _frame):
    raise SystemExit(128 + signum)


def main(argv=None):
    try:
        opts = parse(sys.argv[1:] if argv is None else argv, os.environ)
    except UsageError as error:
        print(error, file=sys.stderr)
        print("Vea ./scripts/run --help.", file=sys.stderr)
        return 2
    if opts["help"]:
        sys.stdout.write(USAGE)
        return 0
    unread = user_settings_files(os.environ)
    folder = tempfile.mkdtemp(prefix="sarvelo-run-env-")
    try:
        os.environ.update(guest_environment(os.environ, folder))
        return build_and_run(opts, unread)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def build_and_run(opts, unread):
    built = built_programs(opts)
    if isinstance(built, int):
        return built
    bin_dir, optional = built
    run = Run(opts, bin_dir)
    problem = run.prepare()
    if problem:
        print(problem[1], file=sys.stderr)
        return problem[0]
    if optional:
        say("Sin %s (no está compilado en %s): se arranca el resto." % (" ni ".join(optional), bin_dir))
    if unread:
        say("Los programas arrancan con las opciones de esta ejecución; no leen %s." % " ni ".join(unread))
    return run_until_the_end(run)


def built_programs(opts):
    """The folder of the programs to start (built first, unless told not to)
    and the optional ones it lacks; or the exit code when there is nothing to start."""
    bin_dir = os.environ.get("SARVELO_BIN")
    built_here = False
    if not bin_dir:
        if opts["build"]:
            try:
                if not build():
                    print("La compilación falló.", file=sys.stderr)
                    return 1
            except KeyboardInterrupt:  # the build got the terminal's Ctrl-C too
                return 130
            built_here = True
        bin_dir = os.path.join(os.environ.get("SARVELO_RUN_BUILD") or os.path.join(ROOT, "build-run"), "bin")
    needed, optional = missing_programs(bin_dir)
    if not needed:
        return bin_dir, optional
    if built_here:
        print("La compilación terminó sin %s en %s." % (" ni ".join(needed), bin_dir), file=sys.stderr)
        return 1
    given = ("SARVELO_BIN=%s" % bin_dir) if os.environ.get("SARVELO_BIN") else "--no-build"
    print("%s: %s %s en %s, no hay nada que arrancar. Compile primero (./scripts/run sin "
          "--no-build ni SARVELO_BIN)." % (given, "faltan" if len(needed) > 1 else "falta",
                                           " y ".join(needed), bin_dir), file=sys.stderr)
    return 2


def run_until_the_end(run):
    """The run, ended by SIGTERM and SIGHUP as by Ctrl-C, leaving nothing behind."""
    signal.signal(signal.SIGTERM, _exit_on)
    signal.signal(signal.SIGHUP, _exit_on)
    try:
        return run.main()
    except KeyboardInterrupt:
        return 130
    finally:
        # Ctrl-C again while ending everything does not leave anything behind.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        run.close()


if __name__ == "__main__":
    sys.exit(main())
