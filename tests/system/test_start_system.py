# SPDX-License-Identifier: GPL-3.0-or-later
"""What ./scripts/run starts: the whole system on one machine, the station
window opened for the user, and nothing left running afterwards: with no
display it ends by itself after its screenshot; with one, Ctrl-C ends it.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_start_system.py
"""

import io
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import uuid
import sqlite3

from tools import desktop as d

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "run")  # given SARVELO_BIN, it builds nothing
BIN = os.environ.get("SARVELO_BIN") or os.path.join(ROOT, "build", "bin")


def processes_marked(mark):
    """Processes whose environment carries mark: everything the script started."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if mark.encode() in f.read():
                    with open("/proc/%s/cmdline" % pid, "rb") as c:
                        found.append("%s %s" % (pid, c.read().replace(b"\0", b" ").decode("utf-8", "replace")))
        except OSError:
            continue
    return found


def crops_in(path):
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        return db.execute("SELECT nombre, tiempo, imagen FROM cultivo ORDER BY nombre").fetchall()


class StartSystem(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sarvelo-run-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.mark = "sarvelo-run-test-%s" % uuid.uuid4().hex
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "XDG_", "DISPLAY", "WAYLAND", "SARVELO_"))}
        env.update({"HOME": os.path.join(self.tmp, "home"), "TMPDIR": self.tmp, "SARVELO_BIN": BIN,
                    "SARVELO_RUN_MARK": self.mark})
        os.mkdir(env["HOME"])
        self.env = env
        self.addCleanup(self.end_leftovers)

    def end_leftovers(self):
        for line in processes_marked(self.mark):
            try:
                os.kill(int(line.split()[0]), 9)
            except OSError:
                self.assertEqual(f.read().strip(), "700", name)

    def assert_nothing_left(self):
        deadline = time.monotonic() + 10
        while processes_marked(self.mark) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(processes_marked(self.mark), [], "procesos que siguen en marcha")
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("sarvelo-run-")], [],
                         "la carpeta de la ejecución sigue ahí")

    def assert_catalogue_copied(self):
        copy = os.path.join(self.env["HOME"], ".local", "share", "sarvelo", "cultivos.mdb")
        self.assertTrue(os.path.isfile(copy), "no se copió el catálogo a %s" % copy)
        # The station may rewrite its copy's form (journal, folded names) but
        # holds the shipped crops, and the built catalogue stays as it was.
        built = os.path.join(BIN, "cultivos.mdb")
        self.assertEqual(crops_in(copy), crops_in(built))
        with open(built, "rb") as f:
            self.assertEqual(f.read(20)[18:20], b"\x01\x01", "el catálogo compilado cambió de modo")

    def watched_programs(self):
        """A folder of the built programs, each started through a wrapper that
        notes what it was given (its environment, its settings and runtime
        folders) and keeps its standard error, then becomes the program."""
        folder = os.path.join(self.tmp, "bin")
        os.mkdir(folder)
        os.symlink(os.path.abspath(os.path.join(BIN, "cultivos.mdb")), os.path.join(folder, "cultivos.mdb"))
        for name in ("Tormelo", "IP", "Dorvex"):
            wrapper = os.path.join(folder, name)
            with open(wrapper, "w") as f:
                f.write('#!/bin/sh\nenv > "$0.env"\nls -A "$XDG_CONFIG_HOME" > "$0.config"\n'
                        'stat -c %%a "$XDG_RUNTIME_DIR" > "$0.runtime"\nexec %s "$@" 2> "$0.err"\n'
                        % os.path.abspath(os.path.join(BIN, name)))
            os.chmod(wrapper, 0o755)
        return folder

    def test_without_display_it_pictures_the_windows_and_ends(self):
        # The user's own settings, each of which the programs would refuse,
        # and the session without a runtime folder (as under su).
        settings = os.path.join(self.env["HOME"], ".config", "sarvelo")
        os.makedirs(settings)
        written = {"tormelo.conf": "web-port = mil\n", "ip.conf": "port = mil\n", "dorvex.conf": "x = 1\n"}
        for name, text in written.items():
            with open(os.path.join(settings, name), "w") as f:
                f.write(text)
        watched = self.watched_programs()
        shot = os.path.join(self.tmp, "pantalla.png")
        run = subprocess.run([SCRIPT, "--screenshot", shot], env=dict(self.env, SARVELO_BIN=watched),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        out = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, out)
        self.assertIn("Captura de las ventanas: " + shot, out)
        port = re.search(r"Puerto TCP de la estación: (\d+)\n", out)
        self.assertTrue(port, out)
        self.assertEqual(len(re.findall(r"\b%s\b" % port.group(1), out)), 1, out)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertIn("no leen %s" % os.path.join(settings, "tormelo.conf"), out)
        for name, text in written.items():
            with open(os.path.join(settings, name)) as f:
                self.assertEqual(f.read(), text)
        for name in ("Tormelo", "IP", "Dorvex"):
            given = dict(line.split("=", 1) for line in open(os.path.join(watched, name + ".env")).read().splitlines()
                         if "=" in line)
            self.assertNotEqual(given["XDG_CONFIG_HOME"], os.path.dirname(settings), name)
            with open(os.path.join(watched, name + ".config")) as f:
                self.assertEqual(f.read(), "", name)  # an empty settings folder of the run's own
            with open(os.path.join(watched, name + ".runtime")) as f:
                self.assertEqual(f.read().strip(), "700", name)
            # Nothing in English from Qt or its plugins: nothing at all.
            with open(os.path.join(watched, name + ".err")) as f:
                self.assertEqual(f.read(), "", name)
        self.assert_catalogue_copied()
        self.assert_nothing_left()

    def test_an_account_without_privileges_is_told_the_setcap_fix(self):
        """Port 1007 refused for want of privileges: the run says how to give
        them (the README's setcap line) and goes on, on another port."""
        with open("/proc/sys/net/ipv4/ip_unprivileged_port_start") as f:
            if int(f.read()) <= 1007 or d.listened_on(1007):
                self.skipTest("aquí 1007 no necesita privilegios, o ya está ocupado")
        argv = [SCRIPT, "--screenshot", os.path.join(self.tmp, "pantalla.png")]
        if os.geteuid() == 0:  # as an account without them
            for folder in (self.tmp, self.env["HOME"]):
                os.chown(folder, 65534, 65534)
            argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv
        run = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        out = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, out)
        self.assertIn("El puerto 1007 no se puede usar aquí sin privilegios: la estación escucha en otro. "
                      "Para usarlo sin ser root: sudo setcap cap_net_bind_service=+ep %s (se pierde al "
                      "recompilar).\n" % os.path.join(os.path.abspath(BIN), "Tormelo"), out)
        self.assertNotRegex(out, r"Puerto TCP de la estación: 1007\n")
        self.assert_nothing_left()

    def test_a_station_that_shows_an_error_and_ends_fails_the_run(self):
        # Its error box is titled "Sarvelo" like the station window it must not be taken for.
        shot = os.path.join(self.tmp, "error.png")
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            run = subprocess.run([SCRIPT, "--tcp-port", str(port), "--screenshot", shot], env=self.env,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        out = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 1, out)
        self.assertIn("No se puede escuchar en el puerto TCP %d: ya está en uso" % port,
                      run.stderr.decode("utf-8", "replace"))
        self.assertNotIn("Captura de las ventanas", out)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assert_nothing_left()

    def test_options_are_checked_before_anything_starts(self):
        built = {"SARVELO_BIN": BIN}
        nothing = {"SARVELO_BIN": os.path.join(self.tmp, "none")}
        empty_build = os.path.join(self.tmp, "build-run")
        for args, env, named in (
                (["--tcp-port"], nothing, "--tcp-port"),
                (["--screenshot", "--headless"], nothing, "--screenshot"),
                (["--tcp-port", "0"], nothing, "1 a 65535"),
                (["--station-serial", "/dev/ttyS0"], nothing, "--monitor-serial"),
                (["--station-serial", "/dev/ausente", "--monitor-serial", "/dev/null"], built, "--station-serial"),
                ([], dict(built, SARVELO_TCP_PORT="abc"), "SARVELO_TCP_PORT"),
                (["--screenshot", os.path.join(self.tmp, "falta", "x.png")], built, "--screenshot"),
                # PNG bytes under another name were written before.
                (["--screenshot", os.path.join(self.tmp, "x.jpg")], built, ".png"),
                (["--screenshot", self.tmp], built, "--screenshot"),
                # A folder that takes no file, whoever runs this (root too).
                (["--screenshot", "/proc/captura.png"], built, "--screenshot"),
                ([], dict(built, SARVELO_SCREENSHOT=os.path.join(self.tmp, "x.gif")), "SARVELO_SCREENSHOT"),
                ([], dict(built, XDG_CACHE_HOME="/proc/cache"), "--screenshot"),
                ([], nothing, "SARVELO_BIN"),
                (["--no-build"], {"SARVELO_BIN": "", "SARVELO_RUN_BUILD": empty_build}, "--no-build")):
            run = subprocess.run([SCRIPT] + args, env=dict(self.env, **env), stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=30)
            err = run.stderr.decode("utf-8", "replace")
            self.assertEqual(run.returncode, 2, (args, env, err))
            self.assertIn(named, err, (args, env))
            self.assertNotIn("Traceback", err, (args, env))
            self.assertEqual(run.stdout, b"", (args, env))
        self.assertFalse(os.path.exists(os.path.join(self.env["HOME"], ".local")), "se copió el catálogo")
        self.assertFalse(os.path.exists(empty_build), "se compiló")
        self.assertEqual(os.listdir(self.tmp), ["home"])  # no picture, not even a probe left behind
        self.assert_nothing_left()

    def test_with_a_display_it_runs_until_ctrl_c(self):
        with d.Desktop("run-pantalla") as desk:
            # A desktop with its own accessibility bus, which the script then uses.
            env = dict(self.env, DISPLAY=desk.display, XDG_RUNTIME_DIR=desk.env["XDG_RUNTIME_DIR"],
                       DBUS_SESSION_BUS_ADDRESS=desk.env["DBUS_SESSION_BUS_ADDRESS"])
            pid, fd = pty.fork()
            if pid == 0:
                os.execve(SCRIPT, [SCRIPT], env)
            out = b""
            deadline = time.monotonic() + 120
            while b"Ctrl-C lo termina todo" not in out and time.monotonic() < deadline:
                ready, _, _ = select.select([fd], [], [], 0.5)
                if ready:
                    try:
                        out += os.read(fd, 4096)
                    except OSError:
                        break
            text = out.decode("utf-8", "replace")
            if b"Ctrl-C lo termina todo" not in out:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                self.fail("el sistema no llegó a estar en marcha:\n" + text)
            self.assertNotIn("No se pudo abrir la ventana", text)
            tormelo = desk.application("Tormelo")
            desk.window("Sarvelo", tormelo)  # the station window, opened for the user
            desk.window("Monitoreo de Cultivos")
            desk.window("IP")
            running = processes_marked(self.mark)
            for program in ("Tormelo", "Dorvex", "IP", "socat"):
                self.assertTrue(any(program in line for line in running), "%s no está en marcha" % program)
            os.write(fd, b"\x03")  # Ctrl-C, as the terminal sends it
            _, status = os.waitpid(pid, 0)
            os.close(fd)
            self.assertEqual(os.waitstatus_to_exitcode(status), 130)
            self.assert_catalogue_copied()
            self.assert_nothing_left()


class QuietBuild(unittest.TestCase):
    """The run's build says in one Spanish line that it compiles, and shows the
    build tools' own (English) output only when it fails."""

    def test_a_build_says_it_compiles_and_shows_only_a_failure(self):
        from tools.desktop.run import quiet_build
        tmp = tempfile.mkdtemp(prefix="sarvelo-quiet-build-")
        self.addCleanup(shutil.rmtree, tmp, True)
        with open(os.path.join(tmp, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.16)\nproject(p CXX)\nadd_executable(p p.cpp)\n")
        source = os.path.join(tmp, "p.cpp")
        build = os.path.join(tmp, "build")
        says = "Compilando los programas."

        def built(text=None, folder=build):
            if text is not None:
                with open(source, "w") as f:
                    f.write(text)
            out = io.StringIO()
            return quiet_build(["cmake", "--build", folder], out, says), out.getvalue()

        with open(source, "w") as f:
            f.write("int main() { return 0; }\n")
        subprocess.run(["cmake", "-S", tmp, "-B", build], check=True, capture_output=True)
        self.assertEqual(built("int main() { return 0; }\n"), (0, says + "\n"))
        self.assertEqual(built(), (0, ""))  # nothing to do, nothing said
        code, out = built("int main() { return no_such_name; }\n")
        self.assertNotEqual(code, 0)
        self.assertTrue(out.startswith(says + "\n"), out)
        self.assertIn("Building CXX object", out)  # the whole of it, once it fails
        self.assertIn("no_such_name", out)
        # A failure before anything compiles is shown too.
        code, out = built(folder=os.path.join(tmp, "ausente"))
        self.assertNotEqual(code, 0)
        self.assertIn("ausente", out)


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
