"""Opens the station window as the operator does (Archivo > Iniciar Sesion),
through the accessibility tree; waits for the other windows and can save a
screenshot of them all. Used by start_system.sh."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "system"))
import atspi_driver as d  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, help="the Tormelo process to drive, when several run")
    parser.add_argument("--screenshot", help="PNG file for a picture of the screen")
    parser.add_argument("--expect", action="append", default=[], help="title of another window to wait for")
    parser.add_argument("--place", action="append", default=[], metavar="TITLE=LEFT,TOP",
                        help="where to put a window once it shows (displays without a window manager)")
    args = parser.parse_args()

    desk = d.Desktop.attach()
    try:
        desk.step("abrir la ventana de la estación")
        tormelo = desk.application("Tormelo", timeout=30, pid=args.pid)
        main_window = desk.window("SARVELO", tormelo, timeout=30)
        d.choose_menu(desk, main_window, "Archivo", "Iniciar Sesion")
        desk.window("Sarvelo", tormelo, timeout=30)
        for title in args.expect:
            desk.step("esperar la ventana %s" % title)
            desk.window(title, timeout=30)
        for place in args.place:
            title, _, where = place.rpartition("=")
            left, top = (int(v) for v in where.split(","))
            win = desk.window(title, timeout=30)
            desk.move_window(title, left, top)
            desk.wait(lambda: d.extents(win)[:2] == (left, top), "la ventana %s llega a su sitio" % title)
        if args.screenshot:
            os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
            shot = desk.screenshot("pantalla", path=args.screenshot)
            if not os.path.isfile(shot):
                print("No se pudo guardar la captura:", shot, file=sys.stderr)
                return 1
    except d.StepFailed:
        return 1
    finally:
        desk.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
