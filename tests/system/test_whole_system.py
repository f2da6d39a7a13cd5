# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole system as one operator and one console user see it: the built
Tormelo, Dorvex and IP under Xvfb, wired by a socat pseudo-terminal pair and a
loopback port, driven and read only through the accessibility tree.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_whole_system.py
"""

import os
import re
import subprocess
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")

# Long enough that no crop runs out while the test works (an hour is 3 s).
HOURS = {"UVA": 120, "CAFE": 110, "NARANJA": 130}
CHOSEN = ["UVA", "CAFE", "NARANJA"]  # not in sorted order, so the console's sorting shows


def catalogue_hours(path, crop):
    """A crop's hours as the sqlite3 tool reads them from the file."""
    out = subprocess.run(["sqlite3", "-readonly", path, "SELECT tiempo FROM cultivo WHERE nombre = '%s';" % crop],
                         capture_output=True, text=True, check=True).stdout.strip()
    return int(out) if out else None


def slot(station, i):
    """The controls of crop slot i, found from its heading "Tiempo de Riego<i+1>":
    picture, "Regandose", heading, "Riego Terminado", hours, "HRS."."""
    heading = d.find(station, "label", "Tiempo de Riego%d" % (i + 1))
    parent = heading.parent
    k = heading.getIndexInParent()
    group = [parent.getChildAtIndex(k + offset) for offset in (-1, 1, 2, 3)]
    names = [d.name(c) for c in group]
    if names[0] != "Regandose" or names[1] != "Riego Terminado" or names[3] != "HRS.":
        raise d.StepFailed("los controles de la casilla %d no están donde se esperaban: %r" % (i, names))
    return {"regandose": group[0], "heading": heading, "terminado": group[1], "hours": group[2]}


def hours_shown(station, i):
    text = d.name(slot(station, i)["hours"])
    return int(text) if re.fullmatch(r"-?\d+", text) else None


def monitor_crops(monitor):
    box = d.find(monitor, "text", "Cultivos en riego")
    return [line for line in re.split(r"\r?\n|\r", d.text(box)) if line]


def link_state(console):
    """The console's link message, the one label that reads "[...]"."""
    label = d.find(console, "label", pred=lambda a: d.name(a).startswith("["))
    return None if label is None else d.name(label)


def wells(window, names):
    return [d.checked(d.find(window, "check box", n)) for n in names]


class WholeSystem(unittest.TestCase):
    def setUp(self):
        for program in ("Tormelo", "Dorvex", "IP"):
            self.assertTrue(os.access(os.path.join(BIN, program), os.X_OK), "falta %s en %s" % (program, BIN))
        self.desk = d.Desktop("sistema")
        self.addCleanup(self.desk.close)
        self.desk.start()
        tmp = self.desk.tmp
        self.catalogue = d.copy_catalogue(BIN, tmp, HOURS)
        self.desk.serial_cable(tmp + "/station-serial", tmp + "/monitor-serial")
        # Port 0: the station takes the one the system gives and says it.
        self.tormelo = self.desk.launch("Tormelo", [
            os.path.join(BIN, "Tormelo"), "--serial-port", tmp + "/station-serial",
            "--tcp-port", "0", "--catalogue", self.catalogue])
        self.dorvex = self.desk.launch("Dorvex", [
            os.path.join(BIN, "Dorvex"), "--serial-port", tmp + "/monitor-serial"])

    def expect(self, actual, expected, what, show=None):
        """An assertion that leaves the same evidence as a failed wait."""
        if actual != expected:
            self.desk.fail("%s: se esperaba %r, se vio %r" % (what, expected, actual), show)

    def open_station_window(self, app):
        main = self.desk.window("SARVELO", app)
        d.choose_menu(self.desk, main, "Archivo", "Iniciar Sesion")
        return self.desk.window("Sarvelo", app)

    def press(self, window, caption):
        d.press_button(self.desk, window, caption)

    def answer_input_box(self, app, prompt, answer):
        d.answer_input(self.desk, app, "TIEMPO DE RIEGO", prompt, answer)

    def test_operator_console_and_monitor_work_together(self):
        desk = self.desk
        tormelo, dorvex = desk.application("Tormelo"), desk.application("Dorvex")
        monitor = desk.window("Monitoreo de Cultivos", dorvex)

        desk.step("el operador abre la ventana de la estación y elige tres cultivos")
        station = self.open_station_window(tormelo)
        # The station listens once its window is open; the console is pointed at the port it says.
        self.ip = desk.launch("IP", [
            os.path.join(BIN, "IP"), "--server", "127.0.0.1", "--port", str(desk.port_said(self.tormelo))])
        console = desk.window("IP", desk.application("IP"))
        combo = desk.wait(lambda: d.find(station, "combo box", pred=d.enabled), "el cuadro de cultivos", show=station)
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        for n, crop in enumerate(CHOSEN, start=1):
            d.choose_combo(desk, combo, crop)
            desk.wait_equal(lambda: d.list_entries(regar), CHOSEN[:n], "la lista de riego", show=station)

        desk.step("confirma e inicia los riegos")
        self.press(station, "Seleccion Lista")
        for i, crop in enumerate(CHOSEN):
            desk.wait_equal(lambda: hours_shown(station, i), HOURS[crop], "horas de %s tras confirmar" % crop,
                            show=station)
        self.press(station, "Iniciar Riegos")
        desk.wait_equal(lambda: wells(monitor, ["Pozo 1", "Pozo 2", "Pozo 3", "Pozo 4"]),
                        [True, True, False, False], "pozos del monitor", show=monitor)
        desk.wait_equal(lambda: monitor_crops(monitor), CHOSEN, "cultivos del monitor", show=monitor)
        self.expect(wells(station, ["Pozo 1", "Pozo 2", "Pozo 3", "Pozo 4"]), [True, True, False, False],
                    "pozos de la estación", station)

        desk.step("las casillas cuentan hacia atrás")
        for i in range(len(CHOSEN)):
            self.expect(d.showing(slot(station, i)["regandose"]), True, "casilla %d muestra Regandose" % (i + 1),
                        station)
        desk.wait(lambda: all((hours_shown(station, i) or 0) < HOURS[c] for i, c in enumerate(CHOSEN)),
                  "todas las casillas bajan una hora", show=station)

        desk.step("la consola se conecta y muestra lo que tenía la estación, ordenado")
        self.press(console, "Conectar")
        desk.wait_equal(lambda: link_state(console), "[Conectado!!]", "estado de la consola", show=console)
        lista = d.find(console, "list")
        desk.wait_equal(lambda: d.list_entries(lista), sorted(CHOSEN), "cultivos de la consola", show=console)
        self.expect(wells(console, ["Pozo1", "Pozo2", "Pozo3", "Pozo4"]), [True, True, False, False],
                    "pozos de la consola", console)

        desk.step("el operador cambia el tiempo de la casilla 2 (CAFE)")
        self.press(station, "Modificar Tiempo")
        self.answer_input_box(tormelo, "¿Que tiempo desea modificar?", "2")
        self.answer_input_box(tormelo, "¿Cuntas horas desea que dure el riego?", "77")
        # The countdown goes on right after the boxes close, so 77 may already be 76.
        desk.wait(lambda: hours_shown(station, 1) in (76, 77), "la casilla 2 muestra las horas nuevas", show=station)
        desk.wait_equal(lambda: catalogue_hours(self.catalogue, "CAFE"), 77, "tiempo de CAFE en el catálogo")
        self.expect(catalogue_hours(self.catalogue, "UVA"), HOURS["UVA"], "tiempo de UVA en el catálogo")

        desk.step("la consola reinicia el riego: horas completas del catálogo y trama nueva en el monitor")
        # Two ticks more, so that a reload from the catalogue is told apart from the countdown.
        desk.wait(lambda: (hours_shown(station, 0) or HOURS["UVA"]) <= HOURS["UVA"] - 2
                  and (hours_shown(station, 1) or 77) <= 75, "las casillas 1 y 2 cuentan dos horas más", show=station)
        self.press(console, "Iniciar Riego")
        desk.wait(lambda: (hours_shown(station, 0) or 0) >= HOURS["UVA"] - 1, "la casilla 1 vuelve a horas completas",
                  show=station)
        self.expect(hours_shown(station, 1) in (76, 77), True, "CAFE vuelve a empezar con el tiempo guardado", station)
        desk.wait_equal(lambda: monitor_crops(monitor), CHOSEN * 2, "el monitor recibe la trama del reinicio",
                        show=monitor)
        self.expect(wells(monitor, ["Pozo 1", "Pozo 2", "Pozo 3", "Pozo 4"]), [True, True, False, False],
                    "pozos del monitor tras el reinicio", monitor)
        self.expect(d.list_entries(lista), sorted(CHOSEN), "la consola no cambia tras una orden", console)

        desk.step("la consola detiene el riego")
        self.press(console, "Detener Riego")
        for i in range(len(CHOSEN)):
            desk.wait(lambda: d.showing(slot(station, i)["terminado"]), "casilla %d en Riego Terminado" % (i + 1),
                      show=station)
            self.expect(d.showing(slot(station, i)["regandose"]), False, "casilla %d deja de regarse" % (i + 1),
                        station)
        desk.wait(lambda: d.find(station, "push button", "Seleccion Lista", pred=d.enabled),
                  "Seleccion Lista vuelve a estar disponible", show=station)

        desk.step("Enviar manda una trama que el monitor muestra")
        self.press(station, "Enviar")
        desk.wait_equal(lambda: monitor_crops(monitor), CHOSEN * 3, "el monitor recibe la trama de Enviar",
                        show=monitor)
        self.expect(wells(monitor, ["Pozo 1", "Pozo 2", "Pozo 3", "Pozo 4"]), [True, True, False, False],
                    "pozos del monitor tras Enviar", monitor)

        desk.step("la ventana de la estación se cierra y se abre: escucha otra vez, en el puerto que dice")
        desk.close_window("Sarvelo")
        desk.no_window("Sarvelo", tormelo)
        desk.wait_equal(lambda: link_state(console), "[Sin Conexión]", "la consola ve el cierre", show=console)
        station = self.open_station_window(tormelo)
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        self.expect(d.list_entries(regar), [], "la ventana empieza de nuevo", station)
        # Given port 0, each opening of the window takes a port anew.
        d.set_text(d.find(console, "text", "Puerto"), str(desk.port_said(self.tormelo, nth=2)))
        self.press(console, "Conectar")
        desk.wait_equal(lambda: link_state(console), "[Conectado!!]", "la consola se conecta otra vez", show=console)
        desk.wait(lambda: d.find(station, "label", "Datos enviados..."), "la estación atendió a la consola",
                  show=station)
        # An empty list adds nothing: the console keeps what it showed.
        self.expect(d.list_entries(lista), sorted(CHOSEN), "la consola conserva lo que mostraba", console)

        desk.step("los tres programas siguen en marcha y el catálogo guarda el cambio")
        self.expect([p.poll() for p in (self.tormelo, self.dorvex, self.ip)], [None] * 3, "programas en marcha")
        self.expect(catalogue_hours(self.catalogue, "CAFE"), 77, "tiempo de CAFE en el catálogo al final")


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
