# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader announces in the three built programs: Tormelo (its
main window, the station window opened from "Archivo" > "Iniciar Sesion", the
help and the about window), IP and Dorvex under Xvfb, read through the
accessibility tree as a screen-reader user's tool reads it.

Every control is found by what a sighted user reads: its caption, the label
that heads it, or its place beside such a control. No name or description in
any of their windows is one of the programs' internal identifiers.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_accessible_names.py
"""

import os
import re
import subprocess
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")

# The programs' object names (windows, controls, menus, timers, links), as
# written in their sources. A screen reader must never read any of them.
IDENTIFIERS = [
    # Tormelo
    "MDIPrincipal", "workspace", "mnuArchivo", "mnuArchivo_Iniciar", "mnuArchivo_Salir", "mnuAyuda",
    "mnuAyuda_ComoIniciar", "mnuAyuda_Acerca", "frmriego", "mnuAyuda_AcercadelProyecto", "client", "Comm1",
    "Winsock1", "tmrTCult", "tmrControlTiempo", "fraPozos", "lblSeleccion", "cboCultivos", "cmdQuitar",
    "lblTiempo", "lbltriego", "lblRegar", "lstRegar", "cmdModifica", "chkp0", "chkp1", "chkp2", "chkp3",
    "cmdListo", "lblBuscar", "txtBuscar", "cmdBuscar", "cmdEnviar", "cmdInicio", "cmdDetener", "lblMensaje",
    "lblIip", "lblIP", "lblHora", "cmdSalir", "picCult", "lblRegandose", "lblTVisual", "lblrtermino", "lblTCul",
    "lblhrs", "frmAyuda", "txtAyuda", "frmAcerca", "txtInforma",
    # IP
    "frmIP", "Winsock2", "Label1", "txtIPServidor", "Label2", "txtPuerto", "cmdConectar", "chkPozo1",
    "chkPozo2", "chkPozo3", "chkPozo4", "lstCultivos",
    # Dorvex
    "Form1", "Comm2", "tmrReabrir", "txtCultivos", "txtTexto",
]
# Also as parts of a text: a slot's "lblTCul(3)", a caption face's "cmdInicio_caption".
IDENTIFIER = re.compile(r"(?<![A-Za-z0-9])(%s)(?![a-z])" % "|".join(map(re.escape, IDENTIFIERS)))

# (window, role, name a screen reader gets). The windows: Tormelo's "main",
# "station", "help", "about"; IP's "console"; Dorvex's "monitor".
NAMES = [
    ("main", "frame", "SARVELO"),
    ("main", "menu item", "Archivo"),
    ("main", "menu item", "Iniciar Sesion"),
    ("main", "menu item", "Salir"),
    ("main", "menu item", "Ayuda"),
    ("main", "menu item", "Como Iniciar"),
    ("main", "menu item", "Acerca del proyecto"),
    ("station", "frame", "Sarvelo"),
    ("station", "menu item", "Comentario"),
    ("station", "menu item", "Acerca del Proyecto"),
    ("station", "combo box", "Elija Cultivo:"),
    ("station", "list", "Cultivos que se regaran:"),
    ("station", "text", "Cultivo a Buscar:"),
    ("station", "panel", "Pozos Utilizados para el Riego:"),
    ("station", "check box", "Pozo 1"),
    ("station", "check box", "Pozo 2"),
    ("station", "check box", "Pozo 3"),
    ("station", "check box", "Pozo 4"),
    ("station", "push button", "Quitar"),
    ("station", "push button", "Modificar Tiempo"),
    ("station", "push button", "Seleccion Lista"),
    ("station", "push button", "Buscar"),
    ("station", "push button", "Enviar"),
    ("station", "push button", "Iniciar Riegos"),
    ("station", "push button", "Terminar Riegos"),
    ("station", "push button", "Salir de la Ejecucion"),
    ("station", "label", "Tiempo de Riego del Ultimo Cultivo:"),
    ("station", "label", "IP:"),
    ("station", "label", "Imagen del cultivo 1"),
    ("station", "label", "Tiempo de Riego1"),
    ("station", "label", "Tiempo de Riego8"),
    ("help", "text", "AYUDA"),
    ("about", "text", "Acerca del proyecto"),
    ("console", "frame", "IP"),
    ("console", "text", "IP"),
    ("console", "text", "Puerto"),
    ("console", "push button", "Conectar"),
    ("console", "check box", "Pozo1"),
    ("console", "check box", "Pozo4"),
    ("console", "list", "Cultivos"),
    ("console", "push button", "Iniciar Riego"),
    ("console", "push button", "Detener Riego"),
    ("monitor", "frame", "Monitoreo de Cultivos"),
    ("monitor", "label", "Pozos encendidos"),
    ("monitor", "check box", "Pozo 1"),
    ("monitor", "check box", "Pozo 4"),
    ("monitor", "text", "Cultivos en riego"),
]

# Controls whose name is the value they show (or nothing yet): what a screen
# reader says after it. (window, role, description)
DESCRIPTIONS = [
    ("station", "label", "Tiempo de riego del cultivo buscado"),
    ("station", "label", "Dirección IP de la estación"),
    ("console", "list", "Cultivos en riego en la estación"),
    ("console", "label", "Estado de la conexión"),
]

# Boxes named by the label just before them in the tree (the one that heads
# them on the screen). (window, role, heading)
HEADED = [
    ("station", "combo box", "Elija Cultivo:"),
    ("station", "list", "Cultivos que se regaran:"),
    ("station", "text", "Cultivo a Buscar:"),
    ("console", "text", "IP"),
    ("console", "text", "Puerto"),
    ("monitor", "text", "Cultivos en riego"),
]

# A crop slot's controls around its heading "Tiempo de Riego<n>", by their
# offset from it: (offset, name, description); None: the name is the value.
SLOT = [
    (-2, "Imagen del cultivo %d", "Cultivo %d"),
    (-1, "Regandose", "Cultivo %d"),
    (0, "Tiempo de Riego%d", "Cultivo %d"),
    (1, "Riego Terminado", "Cultivo %d"),
    (2, None, "Horas del cultivo %d"),
    (3, "HRS.", "Cultivo %d"),
]


def description(acc):
    return d.safe(lambda: acc.description, "") or ""


def spoken(window):
    """(role, name, description) of the window and everything in it, the
    hidden controls too (a screen reader reaches them once they show)."""
    return [(d.role(n), d.name(n), description(n)) for n in d.walk(window)]


class AccessibleNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in ("Tormelo", "Dorvex", "IP"):
            if not os.access(os.path.join(BIN, program), os.X_OK):
                raise AssertionError("falta %s en %s" % (program, BIN))
        cls.desk = desk = d.Desktop("nombres")
        desk.__enter__()
        try:
            cls.open_windows()
        except BaseException:
            desk.close()
            raise

    @classmethod
    def open_windows(cls):
        desk = cls.desk
        desk.wait(lambda: subprocess.run(["xdpyinfo"], env=desk.env, capture_output=True).returncode == 0,
                  "la pantalla acepta clientes")
        tmp = desk.tmp
        desk.serial_cable(tmp + "/station-serial", tmp + "/monitor-serial")
        proc = desk.launch("Tormelo", [os.path.join(BIN, "Tormelo"), "--serial-port", tmp + "/station-serial",
                                       "--tcp-port", "0", "--catalogue", d.copy_catalogue(BIN, tmp)])
        desk.launch("Dorvex", [os.path.join(BIN, "Dorvex"), "--serial-port", tmp + "/monitor-serial"])

        desk.step("se abren las ventanas de los tres programas")
        tormelo = desk.application("Tormelo")
        main = desk.window("SARVELO", tormelo)
        d.choose_menu(desk, main, "Archivo", "Iniciar Sesion")
        station = desk.window("Sarvelo", tormelo, role="frame")
        # The station listens once its window is open, on the port it says.
        desk.launch("IP", [os.path.join(BIN, "IP"), "--server", "127.0.0.1",
                           "--port", str(desk.port_said(proc))])
        d.choose_menu(desk, main, "Ayuda", "Como Iniciar")
        help_window = desk.window("AYUDA", tormelo)
        d.choose_menu(desk, main, "Ayuda", "Acerca del proyecto")
        about = desk.window("Acerca del proyecto", tormelo)
        cls.windows = {
            "main": main, "station": station, "help": help_window, "about": about,
            "console": desk.window("IP", desk.application("IP")),
            "monitor": desk.window("Monitoreo de Cultivos", desk.application("Dorvex")),
        }

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def fail_with(self, message, window):
        self.desk.fail(message, show=self.windows[window])

    def test_controls_are_named_as_shown(self):
        for window, role, name in NAMES:
            with self.subTest(window=window, role=role, name=name):
                root = self.windows[window]
                if d.find(root, role, name) is None:
                    self.fail_with("%s no tiene %s llamado %r" % (window, role, name), window)

    def test_value_controls_are_described(self):
        for window, role, text in DESCRIPTIONS:
            with self.subTest(window=window, description=text):
                if d.find(self.windows[window], role, pred=lambda a: description(a) == text) is None:
                    self.fail_with("%s no tiene %s descrito %r" % (window, role, text), window)

    def test_boxes_take_the_name_of_their_heading(self):
        for window, role, heading in HEADED:
            with self.subTest(window=window, heading=heading):
                label = d.find(self.windows[window], "label", heading)
                box = label.parent.getChildAtIndex(label.getIndexInParent() + 1)
                self.assertEqual((d.role(box), d.name(box)), (role, heading))

    def test_slot_controls_say_their_slot(self):
        station = self.windows["station"]
        for n in range(1, 9):
            heading = d.find(station, "label", "Tiempo de Riego%d" % n)
            self.assertIsNotNone(heading, "casilla %d" % n)
            k = heading.getIndexInParent()
            for offset, name, slot_description in SLOT:
                with self.subTest(slot=n, offset=offset):
                    control = heading.parent.getChildAtIndex(k + offset)
                    if name is not None:
                        self.assertEqual(d.name(control), name.replace("%d", str(n)))
                    self.assertEqual(description(control), slot_description % n)

    def test_help_and_about_are_windows(self):
        for window in ("help", "about"):
            with self.subTest(window=window):
                self.assertIn(d.role(self.windows[window]), ("frame", "dialog"))

    def test_help_and_about_texts_refuse_edits(self):
        """Read-only to every client: the boxes offer no editing, and an edit
        sent straight to the bus, by a client that does not ask first,
        leaves the text as it was, last line end included."""
        from gi.repository import Atspi
        for window, box_name in (("help", "AYUDA"), ("about", "Acerca del proyecto")):
            with self.subTest(window=window):
                box = d.find(self.windows[window], "text", box_name)
                self.assertIsNotNone(box, window)
                before = d.text(box)
                self.assertTrue(before.endswith("\n"), repr(before[-40:]))
                self.assertIn("read only", d.states(box))
                self.assertNotIn("editable", d.states(box))
                with self.assertRaises(NotImplementedError):
                    box.queryEditableText()
                Atspi.EditableText.insert_text(box, 0, "x", 1)
                Atspi.EditableText.set_text_contents(box, "x")
                Atspi.EditableText.delete_text(box, 0, 5)
                self.assertEqual(d.text(box), before)

    def test_no_name_is_an_internal_identifier(self):
        for window, root in self.windows.items():
            with self.subTest(window=window):
                read = spoken(root)
                self.assertGreater(len(read), 5, window)
                found = [entry for entry in read
                         if IDENTIFIER.search(entry[1]) or IDENTIFIER.search(entry[2])]
                if found:
                    self.fail_with("%s dice identificadores internos: %r" % (window, found), window)

    def test_the_identifier_check_catches_identifiers(self):
        for text in ("cboCultivos", "lblTCul(3)", "cmdInicio_caption", "Label1", "frmIP"):
            self.assertTrue(IDENTIFIER.search(text), text)
        for text in ("IP", "Cultivos", "Tiempo de Riego1", "cliente", "Pozo1", "Estado de la conexión"):
            self.assertFalse(IDENTIFIER.search(text), text)


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
