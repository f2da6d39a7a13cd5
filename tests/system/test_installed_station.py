# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed station keeps its catalogue where its user may write: the
bin/Tormelo of an installation, started without --catalogue, copies the shipped
catalogue to $XDG_DATA_HOME/sarvelo/ and stores a time change there, leaving
the installed file as it was; its web console's module is found beside it,
and loaded only when asked for.
Driven through the accessibility tree.

Run against a fresh installation of a build:
  PYTHONPATH=. SARVELO_BUILD_DIR=build /usr/bin/python3 tests/system/test_installed_station.py
or against what is installed (the .deb: SARVELO_INSTALLED_PREFIX=/usr), best
as a normal user, for whom the installed file is read-only.
"""

import hashlib
import os
import re
import sqlite3
import subprocess
import unittest

from tools import desktop as d

CROP = "PIÑA"  # the longest run of the fixed list in the shipped catalogue


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def hours_in(path, crop):
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        return db.execute("SELECT tiempo FROM cultivo WHERE nombre = ?", (crop,)).fetchone()[0]


def mapped_files(pid, pattern):
    """The files the process maps whose path matches pattern."""
    with open("/proc/%d/maps" % pid) as f:
        mapped = {line.split(None, 5)[-1].strip() for line in f if "/" in line}
    return sorted(m for m in mapped if re.search(pattern, m))


class InstalledStation(unittest.TestCase):
    def setUp(self):
        self.desk = d.Desktop("instalado")
        self.addCleanup(self.desk.close)
        self.desk.start()
        prefix = os.environ.get("SARVELO_INSTALLED_PREFIX")
        if not prefix:
            build = os.environ.get("SARVELO_BUILD_DIR")
            self.assertTrue(build, "hace falta SARVELO_BUILD_DIR o SARVELO_INSTALLED_PREFIX")
            prefix = os.path.join(self.desk.tmp, "prefix")
            subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        self.prefix = prefix
        self.shipped = os.path.join(prefix, "lib", "sarvelo", "cultivos.mdb")
        self.users = os.path.join(self.desk.env["XDG_DATA_HOME"], "sarvelo", "cultivos.mdb")

    def test_time_change_goes_to_the_users_copy(self):
        desk, tmp = self.desk, self.desk.tmp
        before = digest(self.shipped)
        shipped_hours = hours_in(self.shipped, CROP)
        new_hours = shipped_hours + 40
        desk.serial_cable(tmp + "/a", tmp + "/b")
        proc = desk.launch("Tormelo", [os.path.join(self.prefix, "bin", "Tormelo"), "--serial-port",
                                       tmp + "/a", "--tcp-port", "0"])

        tormelo = desk.application("Tormelo", pid=proc.pid)
        main = desk.window("SARVELO", tormelo)

        desk.step("el operador abre la estación instalada y arranca un riego")
        d.choose_menu(desk, main, "Archivo", "Iniciar Sesion")
        station = desk.window("Sarvelo", tormelo)
        combo = d.find(station, "combo box")
        d.choose_combo(desk, combo, CROP)
        for caption in ("Seleccion Lista", "Iniciar Riegos", "Modificar Tiempo"):
            d.press_button(desk, station, caption)

        desk.step("cambia el tiempo de la casilla 1")
        d.answer_input(desk, tormelo, "TIEMPO DE RIEGO", "¿Que tiempo desea modificar?", "1")
        d.answer_input(desk, tormelo, "TIEMPO DE RIEGO", "¿Cuntas horas desea que dure el riego?", str(new_hours))
        heading = d.find(station, "label", "Tiempo de Riego1")
        hours = heading.parent.getChildAtIndex(heading.getIndexInParent() + 2)
        desk.wait(lambda: re.fullmatch(r"\d+", d.name(hours)) and int(d.name(hours)) in (new_hours, new_hours - 1),
                  "la casilla muestra las horas nuevas", show=station)

        desk.step("el cambio está en la copia del usuario, no en el catálogo instalado")
        desk.wait_equal(lambda: os.path.isfile(self.users) and hours_in(self.users, CROP), new_hours,
                        "horas de %s en %s" % (CROP, self.users))
        if digest(self.shipped) != before:
            desk.fail("el catálogo instalado %s cambió" % self.shipped)

        desk.step("sin --web-port no ha cargado el módulo de la consola web ni sus bibliotecas")
        self.assertEqual(mapped_files(proc.pid, r"tormelo_web\.so|libQt6WebSockets|libqrencode"), [])

    def test_web_console_module_is_installed_beside_the_station(self):
        self.desk.step("la estación instalada encuentra el módulo de su consola web")
        env = dict(self.desk.env, XDG_CONFIG_HOME=os.path.join(self.desk.tmp, "config"))
        run = subprocess.run([os.path.join(self.prefix, "bin", "Tormelo"), "--web-address", "--web-port", "8080"],
                             env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        self.assertEqual(run.returncode, 0, run.stderr.decode("utf-8", "replace"))
        lines = run.stdout.decode("utf-8").split("\n\n")[0].split("\n")
        self.assertTrue(all(re.fullmatch(r"http://\S+:8080/#[0-9a-f]{32}", l) for l in lines), lines)


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
