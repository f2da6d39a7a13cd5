# SPDX-License-Identifier: GPL-3.0-or-later
"""The station on a real mosquitto: how long after a change its MQTT message
reaches a subscriber (mosquitto_sub), against its own serial frame of the same
change and against a publish -> mosquitto_sub floor through the same broker;
the messages and bytes an hour a station sends during a run; the station's
memory and idle CPU with --mqtt and without. Prints figures; not a test.

Runs in a network namespace of its own, as tests/system/test_mqtt.py does.

Run: PYTHONPATH=. /usr/bin/python3 tests/bench/bench_mqtt.py --build build [--rounds 20] [--seconds 60]
"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import threading
import time

from tools import desktop as d

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
import test_mqtt as t  # noqa: E402  (the test's broker, subscriber and serial reader)

TICKS = os.sysconf("SC_CLK_TCK")


class SubLines:
    """mosquitto_sub -v on topic, each line with the time it was read."""

    def __init__(self, desk, topic):
        self.lines = []
        self.proc = subprocess.Popen(["stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", str(t.PORT),
                                      "-q", "1", "-v", "-t", topic], stdout=subprocess.PIPE, env=desk.env)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append((time.monotonic(), line))

    def first_after(self, start, needle):
        for when, line in list(self.lines):
            if when >= start and needle in line:
                return when
        return None

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def wait_for(what, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        got = what()
        if got:
            return got
        time.sleep(0.001)
    raise RuntimeError("no llegó a tiempo")


def serial_frame_after(fd, timeout=10):
    """The time the next whole frame ("...@") arrives on the serial end."""
    buffer = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            buffer += os.read(fd, 4096)
            if b"@" in buffer:
                return time.monotonic()
    raise RuntimeError("sin trama serie")


def ms(values):
    return "mediana %.1f ms, peor %.1f ms" % (statistics.median(values) * 1000, max(values) * 1000)


def cpu_and_rss(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return ticks, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    with d.Desktop("bench-mqtt") as desk:
        tmp = desk.tmp
        broker = t.Broker(desk, tmp)
        broker.start()
        publisher = t.Watcher(topics=())

        def station(folder, mqtt):
            os.makedirs(folder)
            catalogue = d.copy_catalogue(bin_dir, folder, {"UVA": 9000})
            desk.serial_cable(folder + "/serial", folder + "/other-end")
            argv = [os.path.join(bin_dir, "Tormelo"), "--serial-port", folder + "/serial", "--tcp-port", "0",
                    "--catalogue", catalogue]
            if mqtt:
                argv += ["--mqtt", "mqtt://127.0.0.1:%d" % t.PORT, "--mqtt-id", t.ID]
            proc = desk.launch("Tormelo", argv, extra_env={"XDG_CONFIG_HOME": folder + "/config"})
            app = desk.application("Tormelo", pid=proc.pid)
            d.choose_menu(desk, desk.window("SARVELO", app), "Archivo", "Iniciar Sesion")
            window = desk.window("Sarvelo", app)
            combo = desk.wait(lambda: d.find(window, "combo box", pred=d.enabled), "el cuadro de cultivos")
            d.choose_combo(desk, combo, "UVA")
            fd = os.open(folder + "/other-end", os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
            return proc, fd

        print("== memoria y CPU en reposo (ventana abierta, sin riego), con MQTT y sin él, por turnos ==")
        idle = {}
        for turn in range(2):
            for mqtt in (False, True):
                proc, fd = station(os.path.join(tmp, "reposo%d%d" % (turn, mqtt)), mqtt)
                time.sleep(3)
                ticks0, _ = cpu_and_rss(proc.pid)
                time.sleep(args.seconds / 2)
                ticks1, rss = cpu_and_rss(proc.pid)
                idle.setdefault(mqtt, []).append(((ticks1 - ticks0) / TICKS / (args.seconds / 2) * 100, rss))
                desk.end(proc)
                os.close(fd)
        for mqtt in (False, True):
            cpu = [c for c, _ in idle[mqtt]]
            rss = [r for _, r in idle[mqtt]]
            print("  %-9s CPU %.2f %% (%s), RSS %d KiB (%s)" % (
                "con MQTT" if mqtt else "sin MQTT", statistics.mean(cpu), ", ".join("%.2f" % c for c in cpu),
                statistics.mean(rss), ", ".join(str(r) for r in rss)))

        print("== «inicio» -> trama serie y -> estado en mosquitto_sub, %d vueltas ==" % args.rounds)
        proc, fd = station(os.path.join(tmp, "latencia"), True)
        sub = SubLines(desk, "sarvelo/%s/estado" % t.ID)
        wait_for(lambda: sub.first_after(0, b'"riego":"listo"'))
        serial_lag, mqtt_lag, apart = [], [], []
        # Only a start writes a frame: each round starts, is measured, and stops.
        for n in range(args.rounds):
            time.sleep(0.3)
            start = time.monotonic()
            publisher.publish(t.topic("orden"), b"inicio")
            frame = serial_frame_after(fd)
            message = wait_for(lambda: sub.first_after(start, b'"riego":"en curso"'))
            serial_lag.append(frame - start)
            mqtt_lag.append(message - start)
            apart.append(message - frame)
            stop = time.monotonic()
            publisher.publish(t.topic("orden"), b"detener")
            wait_for(lambda: sub.first_after(stop, b'"riego":"detenido"'))
        print("  orden -> trama serie:        " + ms(serial_lag))
        print("  orden -> estado (MQTT):      " + ms(mqtt_lag))
        print("  estado después de la trama:  " + ms(apart))

        print("== suelo: publicar -> mosquitto_sub por el mismo broker, %d mensajes ==" % (args.rounds * 5))
        floor = SubLines(desk, "banco/suelo")
        time.sleep(0.5)
        lags = []
        for n in range(args.rounds * 5):
            start = time.monotonic()
            publisher.client.publish("banco/suelo", b"%d" % n, qos=1)
            lags.append(wait_for(lambda: floor.first_after(start, b"banco/suelo %d\n" % n)) - start)
            time.sleep(0.02)
        print("  publicar -> mosquitto_sub:   " + ms(lags))
        floor.close()

        print("== mensajes y bytes por hora de una estación, durante un riego (%d s) ==" % args.seconds)
        publisher.publish(t.topic("orden"), b"inicio")
        time.sleep(1)
        count = t.Watcher(topics=("sarvelo/%s/#" % t.ID,))
        time.sleep(1)
        with count.lock:
            count.seen.clear()
        time.sleep(args.seconds)
        with count.lock:
            seen = list(count.seen)
        per_hour = 3600 / args.seconds
        by_topic = {}
        for topic, payload in seen:
            messages, size = by_topic.get(topic, (0, 0))
            by_topic[topic] = (messages + 1, size + len(payload))
        total = sum(m for m, _ in by_topic.values())
        wire = sum(s + m * (len(tp) + 4) for tp, (m, s) in by_topic.items())
        for topic, (messages, size) in sorted(by_topic.items()):
            print("  %-28s %6.0f mensajes/h, %8.0f bytes de carga/h" % (topic, messages * per_hour, size * per_hour))
        print("  total: %.0f mensajes/h, %.0f bytes/h (carga, tema y cabecera PUBLISH; sin PUBACK ni TCP)" %
              (total * per_hour, wire * per_hour))
        sub.close()
        count.close()
        publisher.close()
        desk.end(proc)
        os.close(fd)
        broker.stop()


if __name__ == "__main__":
    t.in_own_network()
    main()
