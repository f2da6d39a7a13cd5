# SPDX-License-Identifier: GPL-3.0-or-later
"""The serial monitor on the real line: the built Tormelo and Dorvex under Xvfb
on the two ends of a socat pair, driven and read through the accessibility
tree only.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_serial_monitor.py
"""

import os
import subprocess
import time
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")


def cpu_seconds(pid):
    """User plus system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class SerialMonitor(unittest.TestCase):
    # The accessibility bindings connect once per process: one desktop for all.
    @classmethod
    def setUpClass(cls):
        cls.desk = d.Desktop("monitor")
        cls.desk.__enter__()
        # The first program sometimes finds the new display not yet taking
        # clients; a client that gets through first is the proof it does.
        cls.desk.wait(lambda: subprocess.run(["xdpyinfo"], env=cls.desk.env,
                                             capture_output=True).returncode == 0,
                      "la pantalla acepta clientes")

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def setUp(self):
        self.station_end = os.path.join(self.desk.tmp, "ttyEstacion-" + self._testMethodName)
        self.monitor_end = os.path.join(self.desk.tmp, "ttyMonitor-" + self._testMethodName)

    def start_line(self):
        return self.desk.serial_cable(self.station_end, self.monitor_end)

    def start_monitor(self):
        self.desk.step("Dorvex arranca en su extremo de la línea")
        self.dorvex = self.desk.launch("Dorvex", [os.path.join(BIN, "Dorvex"),
                                                  "--serial-port", self.monitor_end])
        self.addCleanup(d.end_group, self.dorvex)
        app = self.desk.application("Dorvex")
        self.monitor = self.desk.wait(lambda: d.find(app, "frame", "Monitoreo de Cultivos"),
                                      "la ventana del monitor")
        self.wells = [self.desk.wait(lambda n=n: d.find(self.monitor, "check box", "Pozo %d" % n),
                                     "la casilla Pozo %d" % n) for n in range(1, 5)]
        self.crops = d.find(self.monitor, "text", "Cultivos en riego")
        self.assertIsNotNone(self.crops)

    def shown(self):
        """(wells ticked, crop lines) as the monitor shows them."""
        return ([n for n, box in enumerate(self.wells, 1) if d.checked(box)],
                d.text(self.crops).split("\n"))

    def wait_shown(self, wells, lines, what):
        self.desk.wait(lambda: self.shown() == (wells, lines), what, show=self.monitor)

    def test_station_frames_reach_the_monitor(self):
        line = self.start_line()
        self.start_monitor()
        self.assertEqual(self.shown(), ([], [""]))

        self.desk.step("Tormelo abre la sesión en el otro extremo")
        tormelo = self.desk.launch("Tormelo", [
            os.path.join(BIN, "Tormelo"), "--serial-port", self.station_end,
            "--tcp-port", "0",
            # A copy: the station's writes must never reach the built catalogue.
            "--catalogue", d.copy_catalogue(BIN, self.desk.tmp)])
        app = self.desk.application("Tormelo")
        d.press(self.desk.wait(lambda: d.find(app, "menu item", "Iniciar Sesion"),
                               "el menú Iniciar Sesion"))
        station = self.desk.wait(lambda: d.find(app, "frame", "Sarvelo"), "la ventana de riego")
        combo = self.desk.wait(lambda: d.find(station, "combo box"), "la lista de cultivos")
        irrigation = d.find(station, "list", "Cultivos que se regaran:")

        self.desk.step("se eligen tres cultivos con el teclado")
        d.grab_focus(combo)
        for count in range(1, 4):
            self.desk.press_keys("Down")
            self.desk.wait(lambda: len(d.list_entries(irrigation)) == count,
                           "%d cultivos en la lista de riego" % count, show=station)
        chosen = d.list_entries(irrigation)

        self.desk.step("Seleccion Lista e Iniciar Riegos")
        d.press(d.find(station, "push button", "Seleccion Lista"))
        start = d.find(station, "push button", "Iniciar Riegos")
        self.desk.wait(lambda: d.enabled(start), "Iniciar Riegos habilitado", show=station)
        d.press(start)
        # Three crops run on wells 1 and 2.
        self.wait_shown([1, 2], [""] + chosen, "el monitor muestra el arranque")

        self.desk.step("Enviar repite la trama")
        d.press(d.find(station, "push button", "Enviar"))
        self.wait_shown([1, 2], [""] + chosen + chosen, "el monitor muestra la trama de Enviar")

        self.desk.step("la línea se corta: el monitor sigue, quieto, con lo último")
        line.end()
        time.sleep(0.5)  # the hang-up reaches the monitor
        before = cpu_seconds(self.dorvex.pid)
        time.sleep(1.0)
        used = cpu_seconds(self.dorvex.pid) - before
        self.assertTrue(self.desk.process_alive(self.dorvex), self.desk.logs())
        self.assertLess(used, 0.3, "Dorvex gastó %.2f s de CPU en 1 s sin línea" % used)
        self.assertEqual(self.shown(), ([1, 2], [""] + chosen + chosen))

        self.desk.step("la línea vuelve con el mismo nombre")
        self.start_line()
        with open(self.station_end, "wb", buffering=0) as end:
            # The monitor retries every two seconds; frames written before it
            # reads again arrive as one read, in which only the last "@" counts.
            def shows_again():
                end.write("UVA#Pozo 4#@".encode("cp1252"))
                wells, lines = self.shown()
                return wells == [4] and lines[-1].endswith("UVA")
            self.desk.wait(shows_again, "el monitor vuelve a mostrar tramas", timeout=15,
                           show=self.monitor)
        self.assertTrue(self.desk.process_alive(tormelo))
        self.addCleanup(d.end_group, tormelo)

    def test_port_that_cannot_be_opened(self):
        self.desk.step("Dorvex con un puerto que no existe")
        missing = os.path.join(self.desk.tmp, "ttyNoExiste")
        dorvex = self.desk.launch("Dorvex", [os.path.join(BIN, "Dorvex"), "--serial-port", missing])
        app = self.desk.application("Dorvex")
        alert = self.desk.wait(lambda: d.find(app, "alert", "Sarvelo"), "el aviso de error")
        message = " ".join(d.name(label) for label in d.find_all(alert, "label"))
        for part in (missing, "no existe", "--serial-port"):
            self.assertIn(part, message)
        self.assertIsNone(d.find(app, "frame", "Monitoreo de Cultivos"))
        d.press(d.find(alert, "push button"))
        self.desk.wait(lambda: dorvex.poll() is not None, "Dorvex termina")
        self.assertNotEqual(dorvex.returncode, 0)


if __name__ == "__main__":
    unittest.main()
