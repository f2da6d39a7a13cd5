# SPDX-License-Identifier: GPL-3.0-or-later
"""A refused settings file or command line, as a user of the desktop menu meets
it: the built programs under Xvfb show the message in an error box and end
with 2 once it is closed; without a display the same words go to standard
error alone. Read only through the accessibility tree.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_start_refusals.py
"""

import os
import shutil
import subprocess
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")


class StartRefusals(unittest.TestCase):
    # The accessibility bindings connect once per process: one desktop for all.
    @classmethod
    def setUpClass(cls):
        cls.desk = d.Desktop("rechazos")
        cls.desk.__enter__()
        cls.desk.wait(lambda: subprocess.run(["xdpyinfo"], env=cls.desk.env,
                                             capture_output=True).returncode == 0,
                      "la pantalla acepta clientes")

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def settings_folder(self, program, make):
        """A config home of this test's own whose sarvelo/<program>.conf make
        creates; returns (config home, path)."""
        home = os.path.join(self.desk.tmp, "config-" + self._testMethodName)
        os.makedirs(os.path.join(home, "sarvelo"), exist_ok=True)
        path = os.path.join(home, "sarvelo", program.lower() + ".conf")
        make(path)
        return home, path

    def refused_in_a_box(self, program, args, config_home, code=2, folder=BIN):
        """Starts the program of folder on the desktop; returns (box text,
        standard error) once its error box is closed and it has ended with code."""
        self.desk.step("%s arranca y rechaza sus opciones" % program)
        proc = self.desk.launch(program, [os.path.join(folder, program)] + args,
                                extra_env={"XDG_CONFIG_HOME": config_home})
        self.addCleanup(d.end_group, proc)
        app = self.desk.application(program, pid=proc.pid)
        alert = self.desk.wait(lambda: d.find(app, "alert", "Sarvelo"), "el aviso de error", show=app)
        said = d.box_text(alert)
        self.assertEqual([d.role(w) for w in d.children(app) if d.showing(w)], ["alert"],
                         "solo el aviso, ninguna ventana del programa")
        self.assertTrue(self.desk.process_alive(proc), "espera a que se cierre el aviso")
        d.press(d.find(alert, "push button"))
        self.desk.wait(lambda: proc.poll() is not None, "%s termina" % program)
        self.assertEqual(proc.returncode, code, self.desk.logs())
        return said, self.desk.processes.log_text(proc)

    def without_display(self, program, args, config_home):
        env = {k: v for k, v in self.desk.env.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["XDG_CONFIG_HOME"] = config_home
        run = subprocess.run([os.path.join(BIN, program)] + args, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=20)
        return run.returncode, run.stderr.decode("utf-8", "replace")

    def test_bad_settings_line(self):
        def make(path):
            with open(path, "w") as f:
                f.write("# puerto de la consola\ntcp-port = diez mil\n")
        home, path = self.settings_folder("Tormelo", make)
        said, error = self.refused_in_a_box("Tormelo", [], home)
        expected = ('%s, línea 2: Valor no válido para tcp-port: "diez mil". Debe ser un número '
                    'de puerto TCP entre 0 y 65535.' % path)
        self.assertEqual(said, expected)
        self.assertIn(expected + "\n", error)

        self.desk.step("la misma línea sin pantalla")
        code, error = self.without_display("Tormelo", [], home)
        self.assertEqual((code, error), (2, expected + "\n"))

    def test_settings_file_that_is_a_fifo(self):
        home, path = self.settings_folder("Dorvex", os.mkfifo)
        said, error = self.refused_in_a_box("Dorvex", [], home)
        self.assertTrue(said.startswith("No se puede leer el archivo de opciones %s: es una tubería "
                                        "con nombre (FIFO)" % path), said)
        self.assertIn(said + "\n", error)

    def test_web_console_without_its_module(self):
        """A station copied without the web module beside it: the web console
        is refused, and nothing else needs the module."""
        folder = os.path.join(self.desk.tmp, "sin-modulo")
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(os.path.join(BIN, "Tormelo"), folder)
        home, _ = self.settings_folder("Tormelo", lambda path: None)
        said, error = self.refused_in_a_box("Tormelo", ["--web-port", "8080"], home, code=1,
                                            folder=folder)
        module = os.path.join(folder, "tormelo_web.so")
        self.assertTrue(said.startswith("No se puede abrir la consola web: falta su módulo %s" % module),
                        said)
        self.assertIn("Instale el paquete sarvelo-web", said)
        self.assertIn("sin --web-port", said)
        self.assertIn(said + "\n", error)
        self.assertFalse(os.path.exists(os.path.join(home, "sarvelo", "clave-web")), "ninguna clave hecha")

        self.desk.step("--web-address tampoco sin el módulo; --web-new-key sí")
        env = dict(self.desk.env, XDG_CONFIG_HOME=home)
        for args, code in ((["--web-address", "--web-port", "8080"], 1), (["--web-new-key"], 0)):
            run = subprocess.run([os.path.join(folder, "Tormelo")] + args, env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=20)
            self.assertEqual(run.returncode, code, run.stderr)
        self.assertTrue(os.path.exists(os.path.join(home, "sarvelo", "clave-web")))

    def test_station_without_the_web_module_opens_its_window(self):
        """Without --web-port nothing needs the web module: a copy of the
        station without it starts and opens its window."""
        folder = os.path.join(self.desk.tmp, "sin-modulo-ventana")
        os.makedirs(folder, exist_ok=True)
        for name in ("Tormelo", "cultivos.mdb"):
            shutil.copy2(os.path.join(BIN, name), folder)
        self.desk.serial_cable(folder + "/a", folder + "/b")
        home, _ = self.settings_folder("Tormelo", lambda path: None)
        proc = self.desk.launch("Tormelo", [os.path.join(folder, "Tormelo"), "--serial-port", folder + "/a",
                                            "--tcp-port", "0"], extra_env={"XDG_CONFIG_HOME": home})
        self.addCleanup(d.end_group, proc)
        app = self.desk.application("Tormelo", pid=proc.pid)
        d.choose_menu(self.desk, self.desk.window("SARVELO", app), "Archivo", "Iniciar Sesion")
        station = self.desk.window("Sarvelo", app)
        self.desk.wait(lambda: d.find(station, "combo box", pred=d.enabled), "el cuadro de cultivos", show=station)
        self.assertTrue(self.desk.process_alive(proc), self.desk.logs())

    def test_web_console_with_a_module_that_does_not_load(self):
        """A file in the web module's place that is not it: --web-port is
        refused at once, in a box that names the file and why."""
        folder = os.path.join(self.desk.tmp, "modulo-roto")
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(os.path.join(BIN, "Tormelo"), folder)
        module = os.path.join(folder, "tormelo_web.so")
        with open(module, "wb") as f:
            f.write(b"no es un modulo\n")
        home, _ = self.settings_folder("Tormelo", lambda path: None)
        said, error = self.refused_in_a_box("Tormelo", ["--web-port", "8080"], home, code=1,
                                            folder=folder)
        self.assertTrue(said.startswith("No se puede abrir la consola web: falta su módulo %s o no sirve ("
                                        % module), said)
        self.assertNotIn("(no es el módulo de esta versión de Tormelo)", said, "el motivo del cargador")
        self.assertIn(said + "\n", error)
        self.assertFalse(os.path.exists(os.path.join(home, "sarvelo", "clave-web")), "ninguna clave hecha")

    def test_bad_command_line(self):
        home, _ = self.settings_folder("IP", lambda path: None)
        said, error = self.refused_in_a_box("IP", ["--port", "0"], home)
        self.assertEqual(said, 'Valor no válido para --port: "0". Debe ser un número de puerto TCP '
                               'entre 1 y 65535.')
        self.assertIn(said + "\n", error)


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
