# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's pictures of Qt's own boxes in Spanish, under Xvfb: the
input box of "Modificar Tiempo" with its "Cancelar" (it fails when the box
says "Cancel"), and the context menu of the text box "Cultivo a Buscar:"
("Copiar", "Seleccionar todo" ...). Run from the repository's root:
PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 scripts/lib/take_box_screenshots.py [FOLDER]"""

import os
import subprocess
import sys

from tools import desktop as d
from tools.desktop import x11

HERE = os.path.dirname(os.path.abspath(__file__))

BIN = os.environ.get("SARVELO_BIN") or os.path.join(HERE, "..", "..", "build", "bin")

MARGIN = 12  # pixels of the window kept around the text box and its menu


def shown_windows(desk):
    with x11.Display(desk.display) as dpy:
        return dpy.shown()


def painted(desk, window):
    with x11.Display(desk.display) as dpy:
        return dpy.painted(window)


def geometry(desk, window):
    with x11.Display(desk.display) as dpy:
        return dpy.geometry(window)


def union(a, b):
    left, top = min(a[0], b[0]), min(a[1], b[1])
    return (left, top, max(a[0] + a[2], b[0] + b[2]) - left, max(a[1] + a[3], b[1] + b[3]) - top)


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "docs", "screenshots", "system"))
    os.makedirs(out, exist_ok=True)
    with d.Desktop("cuadros", width=1024, height=768) as desk:
        tmp = desk.tmp
        desk.serial_cable(tmp + "/a", tmp + "/b")  # the station's line goes to no one
        desk.launch("Tormelo", [os.path.join(BIN, "Tormelo"), "--serial-port", tmp + "/a",
                                "--tcp-port", "0", "--catalogue", d.copy_catalogue(BIN, tmp)])
        tormelo = desk.application("Tormelo")
        main_window = desk.window("SARVELO", tormelo)
        d.choose_menu(desk, main_window, "Archivo", "Iniciar Sesion")
        station = desk.window("Sarvelo", tormelo, role="frame")

        # Before the run: the search box is disabled while crops are watered.
        desk.step("el menú contextual de Cultivo a Buscar:, con texto en él")
        search = d.find(station, "text", "Cultivo a Buscar:")
        d.set_text(search, "UVA")
        d.safe(lambda: search.queryText().addSelection(0, 3))  # so that Copiar and Cortar are offered
        left, top, width, height = d.extents(search)
        before = set(shown_windows(desk))
        # Qt's popup menus are not in the accessibility tree: the new X window is the menu.
        subprocess.run(["xdotool", "mousemove", str(left + width // 2), str(top + height // 2), "click", "3"],
                       env=desk.env, check=True)
        menu = desk.wait(lambda: [w for w in shown_windows(desk) if w not in before], "se abre el menú contextual")[-1]
        desk.wait(lambda: painted(desk, menu), "el menú se dibuja")
        shot = union(union(d.extents(d.find(station, "label", "Cultivo a Buscar:")), d.extents(search)),
                     geometry(desk, menu))
        shot = (shot[0] - MARGIN, shot[1] - MARGIN, shot[2] + 2 * MARGIN, shot[3] + 2 * MARGIN)
        with x11.Display(desk.display) as dpy:
            dpy.picture(os.path.join(out, "tormelo-menu-contextual.png"), shot)
        desk.press_keys("Escape")
        desk.wait(lambda: menu not in shown_windows(desk), "se cierra el menú contextual")
        d.set_text(search, "")

        desk.step("el cuadro de entrada de Modificar Tiempo, con Cancelar")
        combo = desk.wait(lambda: d.find(station, "combo box", "Elija Cultivo:", pred=d.enabled),
                          "el cuadro Elija Cultivo:", show=station)
        for crop in ("MANZANA", "UVA"):
            d.choose_combo(desk, combo, crop)
        for caption in ("Seleccion Lista", "Iniciar Riegos", "Modificar Tiempo"):
            d.press_button(desk, station, caption)
        box = desk.wait(lambda: d.find(tormelo, "dialog", "TIEMPO DE RIEGO", pred=d.showing),
                        "se abre el cuadro de entrada", show=tormelo)
        cancel = desk.wait(lambda: d.find(box, "push button", "Cancelar"), "el cuadro ofrece Cancelar", show=box)
        desk.wait(lambda: desk.window_painted("TIEMPO DE RIEGO"), "el cuadro se dibuja")
        desk.screenshot_window("TIEMPO DE RIEGO", os.path.join(out, "tormelo-cuadro-entrada.png"))
        d.press(cancel)
        # An empty answer is no number: the station says so; that box goes too.
        warning = desk.wait(lambda: d.find(tormelo, "alert", pred=d.showing), "el aviso del dato vacío", show=tormelo)
        d.press(d.find(warning, "push button", "Aceptar"))
        desk.wait(lambda: not d.boxes(tormelo), "se cierran los cuadros", show=tormelo)
    print("Capturas en", out)


if __name__ == "__main__":
    main()
