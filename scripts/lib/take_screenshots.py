# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's pictures of every window, under Xvfb, with the system
running: crops chosen and started, the console connected, a frame at the
monitor. Run from the repository's root:
PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 scripts/lib/take_screenshots.py [FOLDER]"""

import os
import sys

from tools import desktop as d

HERE = os.path.dirname(os.path.abspath(__file__))

BIN = os.environ.get("SARVELO_BIN") or os.path.join(HERE, "..", "..", "build", "bin")


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "docs", "screenshots", "system"))
    os.makedirs(out, exist_ok=True)
    with d.Desktop("capturas", width=2120, height=1200) as desk:
        tmp = desk.tmp
        desk.serial_cable(tmp + "/a", tmp + "/b")
        proc = desk.launch("Tormelo", [os.path.join(BIN, "Tormelo"), "--serial-port", tmp + "/a",
                                       "--tcp-port", "0", "--catalogue", os.path.join(BIN, "cultivos.mdb")])
        tormelo = desk.application("Tormelo")
        main_window = desk.window("SARVELO", tormelo)
        desk.screenshot_window("SARVELO", os.path.join(out, "tormelo-principal.png"))

        for menu_item, title, name in (("Como Iniciar", "AYUDA", "tormelo-ayuda.png"),
                                       ("Acerca del proyecto", "Acerca del proyecto", "tormelo-acerca.png")):
            d.choose_menu(desk, main_window, "Ayuda", menu_item)
            desk.window(title, tormelo)
            desk.screenshot_window(title, os.path.join(out, name))
            desk.close_window(title)
            desk.no_window(title, tormelo)

        d.choose_menu(desk, main_window, "Archivo", "Iniciar Sesion")
        station = desk.window("Sarvelo", tormelo)
        desk.launch("Dorvex", [os.path.join(BIN, "Dorvex"), "--serial-port", tmp + "/b"])
        # The station listens once its window is open, on the port it says.
        desk.launch("IP", [os.path.join(BIN, "IP"), "--server", "127.0.0.1", "--port", str(desk.port_said(proc))])
        monitor = desk.window("Monitoreo de Cultivos", desk.application("Dorvex"))
        console = desk.window("IP", desk.application("IP"))
        desk.move_window("IP", 1450, 0)
        desk.move_window("Monitoreo de Cultivos", 1450, 420)

        combo = d.find(station, "combo box")
        for crop in ("MANZANA", "UVA", "CAFE"):
            d.choose_combo(desk, combo, crop)
        for caption in ("Seleccion Lista", "Iniciar Riegos"):
            d.press_button(desk, station, caption)
        desk.wait(lambda: d.checked(d.find(monitor, "check box", "Pozo 2")), "el monitor recibe la trama")
        d.press(d.find(console, "push button", "Conectar"))
        desk.wait(lambda: len(d.list_entries(d.find(console, "list"))) == 3, "la consola recibe la lista")
        desk.wait(lambda: d.find(station, "label", "Datos enviados..."), "la estación atendió a la consola")
        desk.screenshot_window("Sarvelo", os.path.join(out, "tormelo-estacion.png"))
        desk.screenshot_window("IP", os.path.join(out, "ip-consola.png"))
        desk.screenshot_window("Monitoreo de Cultivos", os.path.join(out, "dorvex-monitor.png"))
        desk.screenshot("sistema", path=os.path.join(out, "sistema.png"))
    print("Capturas en", out)


if __name__ == "__main__":
    main()
