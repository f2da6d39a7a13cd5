# SPDX-License-Identifier: GPL-3.0-or-later
"""The remote console steering the station: the built Tormelo and IP under
Xvfb over a loopback port, driven and read only through the accessibility tree.
The operator chooses crops and ticks a well but starts nothing; the console
connects, shows what the station had, and its "Iniciar Riego" starts the run.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_remote_console.py
"""

import os
import subprocess
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")

HOURS = {"UVA": 140, "CAFE": 150, "NARANJA": 160}  # an hour is 3 s: none runs out here
CHOSEN = ["UVA", "CAFE", "NARANJA"]
CONSOLE_WELLS = ["Pozo1", "Pozo2", "Pozo3", "Pozo4"]
STATION_WELLS = ["Pozo 1", "Pozo 2", "Pozo 3", "Pozo 4"]


def by_description(root, role_name, description):
    """A control by the phrase a screen reader reads after its name."""
    return d.find(root, role_name, pred=lambda a: d.safe(lambda: a.description) == description)


def wells(window, names):
    return [d.checked(d.find(window, "check box", n)) for n in names]


def watering(station, i):
    """Slot i in its watering look: "Regandose" and its hours shown, the
    finished mark hidden; the hours as a number, else None. The slot's
    controls stand around its heading "Tiempo de Riego<i+1>": "Regandose"
    before it, then "Riego Terminado", the hours and "HRS."."""
    heading = d.find(station, "label", "Tiempo de Riego%d" % (i + 1))
    if heading is None:
        return None
    parent, k = heading.parent, heading.getIndexInParent()
    regandose, terminado, hours, hrs = [parent.getChildAtIndex(k + o) for o in (-1, 1, 2, 3)]
    if [d.name(regandose), d.name(terminado), d.name(hrs)] != ["Regandose", "Riego Terminado", "HRS."]:
        return None
    if not all(d.showing(c) for c in (regandose, hours, hrs, heading)):
        return None
    if d.showing(terminado):
        return None
    text = d.name(hours)
    return int(text) if text.lstrip("-").isdigit() else None


class RemoteConsole(unittest.TestCase):
    def setUp(self):
        for program in ("Tormelo", "IP"):
            self.assertTrue(os.access(os.path.join(BIN, program), os.X_OK), "falta %s en %s" % (program, BIN))
        self.desk = d.Desktop("consola")
        self.addCleanup(self.desk.close)
        self.desk.start()
        # A new display sometimes does not take clients yet; a client that
        # gets through first is the proof that it does.
        self.desk.wait(lambda: subprocess.run(["xdpyinfo"], env=self.desk.env,
                                              capture_output=True).returncode == 0,
                       "la pantalla acepta clientes")
        tmp = self.desk.tmp
        self.catalogue = d.copy_catalogue(BIN, tmp, HOURS)
        # The station's serial line goes to a pseudo-terminal nobody reads.
        self.desk.serial_cable(tmp + "/station-serial", tmp + "/other-end")
        # Port 0: the station takes the one the system gives and says it.
        self.tormelo = self.desk.launch("Tormelo", [
            os.path.join(BIN, "Tormelo"), "--serial-port", tmp + "/station-serial",
            "--tcp-port", "0", "--catalogue", self.catalogue])

    def expect(self, actual, expected, what, show=None):
        if actual != expected:
            self.desk.fail("%s: se esperaba %r, se vio %r" % (what, expected, actual), show)

    def press(self, window, caption):
        button = self.desk.wait(lambda: d.find(window, "push button", caption, pred=d.enabled),
                                "el botón %r está disponible" % caption, show=window)
        d.press(button)

    def test_console_starts_the_station(self):
        desk = self.desk
        tormelo = desk.application("Tormelo")

        desk.step("el operador abre la ventana de la estación, que dice en qué puerto escucha")
        main = desk.window("SARVELO", tormelo)
        d.choose_menu(desk, main, "Archivo", "Iniciar Sesion")
        station = desk.window("Sarvelo", tormelo)
        self.port = desk.port_said(self.tormelo)
        self.ip = desk.launch("IP", [
            os.path.join(BIN, "IP"), "--server", "127.0.0.1", "--port", str(self.port)])
        console = desk.window("IP", desk.application("IP"))
        message = by_description(console, "label", "Estado de la conexión")
        port_box = d.find(console, "text", "Puerto")

        desk.step("la consola muestra la dirección y el puerto que se le dieron")
        self.expect(d.text(d.find(console, "text", "IP")), "127.0.0.1", "dirección propuesta", console)
        self.expect(d.text(port_box), str(self.port), "puerto propuesto", console)

        desk.step("el operador elige tres cultivos y enciende el pozo 3, sin iniciar")
        combo = desk.wait(lambda: d.find(station, "combo box", pred=d.enabled), "el cuadro de cultivos",
                          show=station)
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        for n, crop in enumerate(CHOSEN, start=1):
            d.choose_combo(desk, combo, crop)
            desk.wait_equal(lambda: d.list_entries(regar), CHOSEN[:n], "la lista de riego", show=station)
        d.press(d.find(station, "check box", "Pozo 3"))
        desk.wait_equal(lambda: wells(station, STATION_WELLS), [False, False, True, False],
                        "pozos de la estación antes de iniciar", show=station)

        desk.step("un puerto que no es un número no intenta nada")
        d.set_text(port_box, "uno")
        self.press(console, "Conectar")
        desk.wait_equal(lambda: d.name(message), "[Puerto no válido]", "aviso del puerto", show=console)

        desk.step("la consola se conecta (puerto con fracción) y muestra pozos y cultivos")
        d.set_text(port_box, "%d.5" % self.port)
        self.press(console, "Conectar")
        desk.wait_equal(lambda: d.name(message), "[Conectado!!]", "estado de la consola", show=console)
        lista = d.find(console, "list", "Cultivos")
        desk.wait_equal(lambda: d.list_entries(lista), sorted(CHOSEN), "cultivos de la consola", show=console)
        self.expect(wells(console, CONSOLE_WELLS), [False, False, True, False], "pozos de la consola", console)
        desk.wait(lambda: d.find(station, "label", "Datos enviados..."), "la estación atendió a la consola",
                  show=station)

        desk.step("Iniciar Riego en la consola inicia el riego en la estación")
        self.expect(watering(station, 0), None, "la casilla 1 aún no riega", station)
        self.press(console, "Iniciar Riego")
        for i, crop in enumerate(CHOSEN):
            desk.wait(lambda: watering(station, i) in (HOURS[crop], HOURS[crop] - 1),
                      "la casilla %d riega %s con sus horas" % (i + 1, crop), show=station)
        self.expect(watering(station, 3), None, "la casilla 4 sigue sin uso", station)
        desk.wait_equal(lambda: wells(station, STATION_WELLS), [True, True, False, False],
                        "pozos asignados por la estación", show=station)
        self.expect(d.enabled(d.find(station, "push button", "Terminar Riegos")), True,
                    "Terminar Riegos disponible", station)
        self.expect(d.enabled(d.find(station, "push button", "Iniciar Riegos")), False,
                    "Iniciar Riegos ya no disponible", station)

        desk.step("la consola no cambia: lo que muestra es de cuando se conectó")
        self.expect(d.list_entries(lista), sorted(CHOSEN), "cultivos de la consola", console)
        self.expect(wells(console, CONSOLE_WELLS), [False, False, True, False], "pozos de la consola", console)
        self.expect(d.name(message), "[Conectado!!]", "estado de la consola", console)
        self.expect([p.poll() for p in (self.tormelo, self.ip)], [None, None], "programas en marcha")


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
