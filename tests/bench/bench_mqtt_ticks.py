# SPDX-License-Identifier: GPL-3.0-or-later
"""The countdown's tick error with the station on a broker that dies and comes
back during the run, against the same station without --mqtt. Each tick is
taken when the web console's page (a WebSocket of this script's) gets the
state whose hours went down: the station sends it within the tick's turn.
The error of tick k is its time minus the first tick's plus k x 3 s. The two
subjects run in turns, each after the same pause. Prints figures; not a test.

Runs in a network namespace of its own, as tests/system/test_mqtt.py does.

Run: PYTHONPATH=. /usr/bin/python3 tests/bench/bench_mqtt_ticks.py --build build [--ticks 12] [--turns 2]
"""

import argparse
import base64
import json
import os
import socket
import statistics
import struct
import sys
import time

from tools import desktop as d

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
import test_mqtt as t  # noqa: E402  (the test's broker)


class Page:
    """The page's WebSocket, as plain bytes: the upgrade, the key as the
    first message, then each state with the time it came."""

    def __init__(self, port, key):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        nonce = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /api/eventos HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                           "\r\n" % (port, nonce)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if not head.startswith(b"HTTP/1.1 101"):
            raise RuntimeError("la consola web no aceptó la página: %r" % head)
        self.buffer = b""
        self.send(key)

    def send(self, text):
        data, mask = text.encode(), os.urandom(4)
        self.sock.sendall(bytes([0x81, 0x80 | len(data)]) + mask +
                          bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _take(self, n):
        while len(self.buffer) < n:
            self.buffer += self.sock.recv(65536)
        got, self.buffer = self.buffer[:n], self.buffer[n:]
        return got

    def state(self):
        """The next state, and when it came."""
        first, second = self._take(2)
        size = second & 0x7F
        if size == 126:
            size = struct.unpack(">H", self._take(2))[0]
        elif size == 127:
            size = struct.unpack(">Q", self._take(8))[0]
        payload = self._take(size)
        return time.monotonic(), json.loads(payload)


def run(desk, bin_dir, folder, broker, ticks):
    """The tick errors (ms) of one run; with a broker, it dies at tick 3 and
    returns at tick 7."""
    os.makedirs(folder)
    catalogue = d.copy_catalogue(bin_dir, folder, {"UVA": 9000})
    desk.serial_cable(folder + "/serial", folder + "/other-end")
    argv = [os.path.join(bin_dir, "Tormelo"), "--serial-port", folder + "/serial", "--tcp-port", "0",
            "--web-port", "0", "--catalogue", catalogue]
    if broker:
        broker.start()
        argv += ["--mqtt", "mqtt://127.0.0.1:%d" % t.PORT, "--mqtt-id", t.ID]
    config = folder + "/config"
    proc = desk.launch("Tormelo", argv, extra_env={"XDG_CONFIG_HOME": config})
    app = desk.application("Tormelo", pid=proc.pid)
    d.choose_menu(desk, desk.window("SARVELO", app), "Archivo", "Iniciar Sesion")
    window = desk.window("Sarvelo", app)
    combo = desk.wait(lambda: d.find(window, "combo box", pred=d.enabled), "el cuadro de cultivos")
    d.choose_combo(desk, combo, "UVA")
    port = desk.port_said(proc, "web")
    with open(os.path.join(config, "sarvelo", "clave-web")) as f:
        page = Page(port, f.read().strip())
    d.press_button(desk, window, "Seleccion Lista")
    d.press_button(desk, window, "Iniciar Riegos")
    times, hours = [], None
    while len(times) < ticks:
        when, state = page.state()
        crops = state.get("cultivos") or []
        now = crops[0].get("horas") if crops else None
        if state.get("riego") == "en curso" and now is not None and hours is not None and now < hours:
            times.append(when)
            if broker and len(times) == 3:
                broker.stop()
            if broker and len(times) == 7:
                broker.start()
        hours = now
    desk.end(proc)
    if broker:
        broker.stop()
    return [(w - times[0] - k * 3.0) * 1000 for k, w in enumerate(times)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--ticks", type=int, default=12)
    parser.add_argument("--turns", type=int, default=2)
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    errors = {False: [], True: []}
    with d.Desktop("bench-mqtt-ticks") as desk:
        broker = t.Broker(desk, desk.tmp)
        for turn in range(args.turns):
            for mqtt in ((False, True) if turn % 2 == 0 else (True, False)):
                time.sleep(2)
                errors[mqtt] += run(desk, bin_dir, os.path.join(desk.tmp, "turno%d%d" % (turn, mqtt)),
                                    broker if mqtt else None, args.ticks)
    print("error de cada tic de la cuenta atrás (ms), %d tics por vuelta, %d vueltas por turnos" %
          (args.ticks, args.turns))
    for mqtt in (False, True):
        e = [abs(x) for x in errors[mqtt]]
        label = "con MQTT, el broker muere en el tic 3 y vuelve en el 7" if mqtt else "sin MQTT"
        print("  %-52s mediana %6.2f  peor %6.2f" % (label, statistics.median(e), max(e)))
    print("carga: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    t.in_own_network()
    main()
