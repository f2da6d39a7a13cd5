# SPDX-License-Identifier: GPL-3.0-or-later
"""The station on a real mosquitto broker: the built Tormelo under Xvfb with
--mqtt, a python3-paho-mqtt subscriber and publisher beside it.

Availability says "online" once the station window is open, "offline" after
"Salir", and the broker's will says it after SIGKILL; sarvelo/ID/estado is
/api/estado at each change; "inicio" and "detener" on sarvelo/ID/orden are
obeyed with their serial frame, a retained "inicio" is not, garbage is shown
once in the window and changes nothing; the broker killed and started again:
the station reconnects and republishes. Without --mqtt nothing connects and
nothing of MQTT is loaded.

The whole test runs in a network namespace of its own (unshare --net), whose
loopback holds nothing else: the broker listens on 127.0.0.1:1883 there, a
port free by construction, and the station is given the address a farm would
write. Where namespaces are not allowed the test is skipped (exit 77).

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_mqtt.py
"""

import json
import os
import pwd
import re
import signal
import subprocess
import sys
import threading
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")
PORT = 1883
TLS_PORT = 8883
HOURS = {"UVA": 140, "CAFE": 150}
CHOSEN = ["UVA", "CAFE"]
FRAME = b"UVA#CAFE#Pozo 1#@"
ID = "granja1"


def in_own_network():
    """Runs this file again in a network namespace of its own; returns only
    inside it."""
    if os.environ.get("SARVELO_OWN_NETWORK") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True)
    if probe.returncode != 0:
        print("sin espacio de red propio (unshare --net): prueba omitida", file=sys.stderr)
        sys.exit(77)
    env = dict(os.environ, SARVELO_OWN_NETWORK="1")
    sys.exit(subprocess.run(["unshare", "--net", sys.executable] + sys.argv, env=env).returncode)


class Broker:
    """A mosquitto of the test's own on 127.0.0.1, no persistence: what it
    holds after a restart is what was published since."""

    def __init__(self, desk, folder, users=None, acl=None, tls=None):
        """users: {name: password}, made into a password file by mosquitto_passwd;
        acl: the ACL file's text. Without users, anyone may connect. tls: (CA,
        certificate, key) files, for a TLS listener on TLS_PORT instead."""
        self.desk = desk
        self.port = TLS_PORT if tls else PORT
        self.conf = os.path.join(folder, "mosquitto.conf")
        # As root mosquitto would become the user "mosquitto", who may not read the test's files.
        lines = ["listener %d 127.0.0.1" % self.port, "persistence false",
                 "user " + pwd.getpwuid(os.getuid()).pw_name]
        if tls:
            lines += ["cafile " + tls[0], "certfile " + tls[1], "keyfile " + tls[2]]
        if users:
            passwords = os.path.join(folder, "passwd")
            for n, (user, password) in enumerate(users.items()):
                subprocess.run(["mosquitto_passwd", "-b"] + ([] if n else ["-c"]) + [passwords, user, password],
                               check=True, capture_output=True)
            lines += ["allow_anonymous false", "password_file " + passwords]
        else:
            lines.append("allow_anonymous true")
        if acl:
            with open(os.path.join(folder, "acl"), "w") as f:
                f.write(acl)
            lines.append("acl_file " + os.path.join(folder, "acl"))
        with open(self.conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.proc = None

    def start(self):
        self.proc = self.desk.launch("mosquitto", ["mosquitto", "-c", self.conf, "-v"])
        self.desk.wait(lambda: d.listened_on(self.port), "mosquitto escucha en %d" % self.port)

    def stop(self):
        if self.proc:
            self.desk.end(self.proc)
            self.desk.wait(lambda: not d.listened_on(self.port), "mosquitto ya no escucha")
            self.proc = None


class Watcher:
    """A subscriber to sarvelo/# and homeassistant/#: the last message of each
    topic, and every one in order."""

    def __init__(self, topics=("sarvelo/#", "homeassistant/#"), user=None, password=None, ca=None):
        import paho.mqtt.client as paho
        self.lock = threading.Lock()
        self.last = {}
        self.seen = []
        self.client = paho.Client(client_id="vigia-%d" % id(self), protocol=paho.MQTTv311)
        self.client.on_message = self._message
        self.client.on_connect = lambda c, u, f, rc: [c.subscribe(t, 1) for t in topics]
        if user:
            self.client.username_pw_set(user, password)
        if ca:
            self.client.tls_set(ca_certs=ca)
        self.client.connect("127.0.0.1", TLS_PORT if ca else PORT, 30)
        self.client.loop_start()

    def _message(self, client, userdata, m):
        with self.lock:
            self.last[m.topic] = (m.payload, m.retain)
            self.seen.append((m.topic, m.payload))

    def payload(self, topic):
        with self.lock:
            return self.last.get(topic, (None, False))[0]

    def count(self, topic):
        with self.lock:
            return sum(1 for t, _ in self.seen if t == topic)

    def publish(self, topic, payload, retain=False):
        self.client.publish(topic, payload, qos=1, retain=retain).wait_for_publish()

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def make_ca(folder, name):
    """A certificate authority of the test's own: its certificate's path, and
    a function that signs a certificate for 127.0.0.1 with it."""
    ca_key, ca_crt = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=" + name, "-keyout", ca_key, "-out", ca_crt], check=True, capture_output=True)

    def sign(server):
        key, csr, crt = (os.path.join(folder, server + x) for x in (".key", ".csr", ".crt"))
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                        "-keyout", key, "-out", csr], check=True, capture_output=True)
        ext = os.path.join(folder, server + ".ext")
        with open(ext, "w") as f:
            f.write("subjectAltName = IP:127.0.0.1, DNS:localhost\n")
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key,
                        "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", crt],
                       check=True, capture_output=True)
        return crt, key
    return ca_crt, sign


def topic(leaf, station=ID):
    return "sarvelo/%s/%s" % (station, leaf)


def estado(watcher, station=ID):
    raw = watcher.payload(topic("estado", station))
    return json.loads(raw) if raw else None


class Mqtt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = d.Desktop("mqtt")
        try:
            cls.desk.start()
        except BaseException:
            cls.desk.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def setUp(self):
        self.assertTrue(os.access(os.path.join(BIN, "Tormelo"), os.X_OK), "falta Tormelo en %s" % BIN)
        tmp = os.path.join(self.desk.tmp, self.id().rsplit(".", 1)[-1])
        os.makedirs(tmp)
        self.tmp = tmp
        self.catalogue = d.copy_catalogue(BIN, tmp, HOURS)
        self.desk.serial_cable(tmp + "/station-serial", tmp + "/other-end")
        self.serial = d.SerialReader(tmp + "/other-end")
        self.addCleanup(self.serial.close)
        self.config = {"XDG_CONFIG_HOME": os.path.join(tmp, "config")}
        if not self._testMethodName.endswith(("_with_users", "_tls")):
            self.start_broker()

    def start_broker(self, **kwargs):
        self.broker = Broker(self.desk, self.tmp, **kwargs)
        self.broker.start()
        self.addCleanup(self.broker.stop)

    def watcher(self, **kwargs):
        w = Watcher(**kwargs)
        self.addCleanup(w.close)
        return w

    def start_station(self, *extra):
        argv = [os.path.join(BIN, "Tormelo"), "--serial-port", self.tmp + "/station-serial",
                "--tcp-port", "0", "--catalogue", self.catalogue] + list(extra)
        self.tormelo = self.desk.launch("Tormelo", argv, extra_env=self.config)
        self.addCleanup(self.desk.end, self.tormelo)
        app = self.desk.application("Tormelo", pid=self.tormelo.pid)
        return app, self.desk.window("SARVELO", app)

    def open_station_window(self, app, main, crops=CHOSEN):
        d.choose_menu(self.desk, main, "Archivo", "Iniciar Sesion")
        station = self.desk.window("Sarvelo", app)
        combo = self.desk.wait(lambda: d.find(station, "combo box", pred=d.enabled), "el cuadro de cultivos",
                               show=station)
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        for n, crop in enumerate(crops, start=1):
            d.choose_combo(self.desk, combo, crop)
            self.desk.wait_equal(lambda: d.list_entries(regar), crops[:n], "la lista de riego", show=station)
        return station

    def message_line(self, station):
        """What the window's message line shows (the label the run's buttons sit beside)."""
        return [d.name(a) for a in d.find_all(station, "label", pred=lambda a: d.name(a).startswith("MQTT:"))]

    def api_estado(self):
        import http.client
        key = re.search(r"#([0-9a-f]{32})", subprocess.run(
            [os.path.join(BIN, "Tormelo"), "--web-address", "--web-port", str(self.web_port)],
            env=dict(self.desk.env, **self.config), capture_output=True, text=True, timeout=30).stdout).group(1)
        link = http.client.HTTPConnection("127.0.0.1", self.web_port, timeout=30)
        try:
            link.request("GET", "/api/estado", headers={"Authorization": "Bearer " + key})
            return json.loads(link.getresponse().read())
        finally:
            link.close()

    def test_station_on_the_broker(self):
        desk = self.desk
        watcher = self.watcher()
        desk.step("una orden «inicio» retenida de antes espera en el broker")
        watcher.publish(topic("orden"), b"inicio", retain=True)
        app, main = self.start_station("--mqtt", "mqtt://127.0.0.1:%d" % PORT, "--mqtt-id", ID,
                                       "--web-port", "0")
        station = self.open_station_window(app, main)
        self.web_port = desk.port_said(self.tormelo, "web")
        desk.wait_equal(lambda: watcher.payload(topic("disponible")), b"online", "disponible: online")
        desk.wait(lambda: (e := estado(watcher)) and [c["nombre"] for c in e["cultivos"]] == CHOSEN,
                  "el estado publicado tiene la selección", detail=lambda: watcher.payload(topic("estado")))

        desk.step("el estado publicado es el de /api/estado en el mismo momento")
        desk.wait(lambda: estado(watcher) == self.api_estado(), "estado igual a /api/estado",
                  detail=lambda: "%r / %r" % (estado(watcher), self.api_estado()))
        desk.step("la orden retenida no se obedece")
        self.assertEqual(estado(watcher)["riego"], "listo")
        self.assertIsNone(self.serial.frame())
        watcher.publish(topic("orden"), b"", retain=True)  # the broker forgets it

        desk.step("una orden desconocida se muestra en la ventana y no cambia nada")
        for garbage in (b"abrir todo", b"INICIO", b"inicio\n", b"\xff\xfe"):
            watcher.publish(topic("orden"), garbage)
        desk.wait(lambda: any("4 desde el arranque" in line for line in self.message_line(station)),
                  "la línea de mensajes cuenta cuatro órdenes desconocidas", show=station)
        self.assertEqual(estado(watcher)["riego"], "listo")
        self.assertIsNone(self.serial.frame())

        desk.step("«inicio» inicia la estación, con su trama serie")
        watcher.publish(topic("orden"), b"inicio")
        desk.wait_equal(self.serial.frame, FRAME, "la trama serie del inicio")
        desk.wait(lambda: estado(watcher)["riego"] == "en curso" and estado(watcher)["regando"][0],
                  "estado: en curso, pozo 1 regando")
        desk.wait(lambda: estado(watcher) == self.api_estado(), "estado igual a /api/estado")
        desk.step("cada paso de la cuenta atrás se publica")
        hours = estado(watcher)["cultivos"][0]["horas"]
        desk.wait(lambda: estado(watcher)["cultivos"][0]["horas"] < hours, "las horas bajan en el estado",
                  timeout=15)

        desk.step("el broker muere y vuelve: la estación lo dice, sigue regando y publica otra vez")
        self.broker.stop()
        desk.wait(lambda: any("se perdió la conexión" in line for line in self.message_line(station)),
                  "la ventana dice que se perdió el broker", show=station)
        before = estado(watcher)["cultivos"][0]["horas"]
        desk.wait(lambda: self.api_estado()["cultivos"][0]["horas"] < before, "la cuenta atrás sigue sin broker",
                  timeout=15)
        self.broker.start()
        again = self.watcher()
        desk.wait_equal(lambda: again.payload(topic("disponible")), b"online", "disponible: online otra vez",
                        timeout=30)
        desk.wait(lambda: estado(again) and estado(again)["riego"] == "en curso", "el estado otra vez")
        desk.wait(lambda: again.payload("homeassistant/device/sarvelo_%s/config" % ID), "el descubrimiento otra vez")
        desk.wait(lambda: any("conectada de nuevo" in line for line in self.message_line(station)),
                  "la ventana dice que el broker volvió", show=station)

        desk.step("«detener» detiene la estación")
        again.publish(topic("orden"), b"detener")
        desk.wait(lambda: estado(again)["riego"] == "detenido", "estado: detenido")
        desk.wait(lambda: estado(again) == self.api_estado(), "estado igual a /api/estado")

        desk.step("«Salir» dice offline antes de irse")
        d.press_button(desk, station, "Salir de la Ejecucion")
        desk.wait(lambda: self.tormelo.poll() is not None, "Tormelo termina")
        desk.wait_equal(lambda: again.payload(topic("disponible")), b"offline", "disponible: offline")
        self.assertNotIn("Socket error", desk.log_tail("mosquitto", 200))

    def test_discovery(self):
        desk = self.desk
        watcher = self.watcher()
        app, main = self.start_station("--mqtt", "mqtt://127.0.0.1:%d" % PORT, "--mqtt-id", ID)
        self.open_station_window(app, main, crops=["UVA"])
        config_topic = "homeassistant/device/sarvelo_%s/config" % ID
        raw = desk.wait(lambda: watcher.payload(config_topic), "la configuración de descubrimiento")
        desk.step("la configuración tiene lo que Home Assistant exige")
        config = json.loads(raw)
        self.assertEqual(config["device"]["identifiers"], ["sarvelo_" + ID])
        self.assertTrue(config["device"]["name"] and config["origin"]["name"])
        self.assertEqual((config["availability_topic"], config["payload_available"],
                          config["payload_not_available"]), (topic("disponible"), "online", "offline"))
        cmps = config["components"]
        self.assertEqual(len({c["unique_id"] for c in cmps.values()}), len(cmps), "unique_id repetido")
        by_platform = {}
        for key, c in cmps.items():
            by_platform.setdefault(c["platform"], []).append(key)
            self.assertIn("state_topic" if c["platform"] != "button" else "command_topic", c, key)
        self.assertEqual(sorted(by_platform["binary_sensor"]), ["pozo%d" % n for n in range(1, 5)])
        self.assertEqual(sorted(by_platform["button"]), ["detener", "inicio"])
        self.assertEqual(len(by_platform["sensor"]), 17)
        self.assertEqual({cmps[k]["name"] for k in ("inicio", "detener")}, {"Iniciar riego", "Detener"})
        self.assertEqual(cmps["riego"]["device_class"], "enum")
        self.assertIn(estado(watcher)["riego"], cmps["riego"]["options"])
        desk.step("un subscriptor nuevo la recibe retenida")
        late = Watcher(topics=(config_topic,))
        self.addCleanup(late.close)
        desk.wait(lambda: late.last.get(config_topic, (None, False))[1], "la configuración retenida")
        desk.step("Home Assistant vuelve (homeassistant/status online): se publica otra vez")
        before = watcher.count(config_topic)
        watcher.publish("homeassistant/status", b"offline")
        watcher.publish("homeassistant/status", b"online")
        desk.wait(lambda: watcher.count(config_topic) == before + 1, "la configuración otra vez, una vez",
                  detail=lambda: watcher.count(config_topic))
        desk.step("y el botón «Iniciar riego» inicia la estación")
        watcher.publish(cmps["inicio"]["command_topic"], cmps["inicio"]["payload_press"].encode())
        desk.wait_equal(self.serial.frame, b"UVA#Pozo 1#@", "la trama serie del inicio")

    def test_broker_with_users(self):
        desk = self.desk
        secret = "s3creto:con dos puntos"
        self.start_broker(
            users={"estacion": secret, "domotica": "da-ordenes", "mirón": "solo-mira"},
            acl="user estacion\ntopic readwrite sarvelo/%s/#\ntopic read homeassistant/status\n"
                "topic write homeassistant/device/sarvelo_%s/config\n\n"
                "user domotica\ntopic readwrite sarvelo/#\ntopic readwrite homeassistant/#\n\n"
                "user mirón\ntopic read sarvelo/#\n" % (ID, ID))
        folder = os.path.join(self.config["XDG_CONFIG_HOME"], "sarvelo")
        os.makedirs(folder, mode=0o700)
        clave = os.path.join(folder, "mqtt-clave")
        fd = os.open(clave, os.O_WRONLY | os.O_CREAT, 0o600)
        os.write(fd, ("estacion:%s\n" % secret).encode())
        os.close(fd)
        watcher = self.watcher(user="domotica", password="da-ordenes")
        app, main = self.start_station("--mqtt", "mqtt://127.0.0.1:%d" % PORT, "--mqtt-id", ID)
        station = self.open_station_window(app, main, crops=["UVA"])
        desk.wait_equal(lambda: watcher.payload(topic("disponible")), b"online", "disponible: online")
        desk.wait(lambda: estado(watcher) and estado(watcher)["cultivos"], "el estado con la selección")

        desk.step("un usuario que el ACL solo deja leer no da órdenes")
        miron = self.watcher(user="mirón", password="solo-mira")
        miron.publish(topic("orden"), b"inicio")
        desk.step("lo que el de la domótica publica después sí llega, y la orden del otro no llegó")
        watcher.publish(topic("orden"), b"marca")
        desk.wait(lambda: any("1 desde el arranque" in line for line in self.message_line(station)),
                  "la línea de mensajes cuenta la marca", show=station)
        self.assertEqual(estado(watcher)["riego"], "listo")
        self.assertIsNone(self.serial.frame())
        watcher.publish(topic("orden"), b"inicio")
        desk.wait_equal(self.serial.frame, b"UVA#Pozo 1#@", "la trama serie del inicio")
        self.assertIn("Denied PUBLISH from vigia", desk.log_tail("mosquitto", 400))

        desk.step("la contraseña no aparece ni en la salida de Tormelo ni en su ventana")
        texts = [d.name(a) for a in d.find_all(station, "label")]
        self.assertFalse([t for t in texts if "s3creto" in t])
        self.assertNotIn("s3creto", desk.log_tail("Tormelo", 400))

        desk.step("un archivo que otros pueden leer se rechaza al abrir la ventana, sin decir lo que guarda")
        desk.end(self.tormelo)
        os.chmod(clave, 0o644)
        app, main = self.start_station("--mqtt", "mqtt://127.0.0.1:%d" % PORT, "--mqtt-id", ID)
        d.choose_menu(desk, main, "Archivo", "Iniciar Sesion")
        box = desk.wait(lambda: d.boxes(app), "el cuadro que rechaza el archivo")[0]
        said = d.box_text(box)
        self.assertIn("pueden leerlo otros usuarios", said)
        self.assertIn("chmod 600 " + clave, said)
        self.assertNotIn("s3creto", said + desk.log_tail("Tormelo", 400))

    def test_mqtts_tls(self):
        desk = self.desk
        ca, sign = make_ca(self.tmp, "granja-ca")
        other_ca, _ = make_ca(self.tmp, "otra-ca")
        cert, key = sign("broker")
        self.start_broker(tls=(ca, cert, key))
        watcher = self.watcher(ca=ca)
        url = "mqtts://127.0.0.1:%d" % TLS_PORT
        desk.step("con otra CA, la conexión cifrada se rechaza, en español, y la estación sigue")
        app, main = self.start_station("--mqtt", url, "--mqtt-id", ID, "--mqtt-ca", other_ca)
        station = self.open_station_window(app, main, crops=["UVA"])
        desk.wait(lambda: any("certificado del broker no es de confianza" in line
                              for line in self.message_line(station)), "la ventana dice por qué", show=station,
                  detail=lambda: repr(self.message_line(station)))
        d.press_button(desk, station, "Seleccion Lista")
        d.press_button(desk, station, "Iniciar Riegos")
        desk.wait_equal(self.serial.frame, b"UVA#Pozo 1#@", "la estación riega sin broker")
        self.assertIsNone(watcher.payload(topic("disponible")))
        desk.end(self.tormelo)
        desk.step("con la CA de la granja, conectada: online y el estado")
        app, main = self.start_station("--mqtt", url, "--mqtt-id", ID, "--mqtt-ca", ca)
        self.open_station_window(app, main, crops=["UVA"])
        desk.wait_equal(lambda: watcher.payload(topic("disponible")), b"online", "disponible: online")
        desk.wait(lambda: estado(watcher) and estado(watcher)["cultivos"], "el estado por TLS")
        watcher.publish(topic("orden"), b"inicio")
        desk.wait_equal(self.serial.frame, b"UVA#Pozo 1#@", "la orden por TLS, con su trama")

    def test_twenty_stations_on_one_broker(self):
        desk = self.desk
        watcher = self.watcher()
        names = ["estacion%02d" % n for n in range(1, 21)]
        stations = {}
        desk.step("veinte estaciones, cada una con su cable serie y su catálogo, riegan UVA")
        for n, name in enumerate(names):
            folder = os.path.join(self.tmp, name)
            os.makedirs(folder)
            catalogue = d.copy_catalogue(BIN, folder, HOURS)
            desk.serial_cable(folder + "/serial", folder + "/other-end")
            proc = desk.launch(name, [os.path.join(BIN, "Tormelo"), "--serial-port", folder + "/serial",
                                      "--tcp-port", "0", "--catalogue", catalogue, "--mqtt",
                                      "mqtt://127.0.0.1:%d" % PORT, "--mqtt-id", name],
                               extra_env={"XDG_CONFIG_HOME": os.path.join(folder, "config")})
            self.addCleanup(desk.end, proc)
            stations[name] = proc
        for name, proc in stations.items():
            app = desk.application("Tormelo", pid=proc.pid)
            self.open_station_window(app, desk.window("SARVELO", app), crops=["UVA"])
        desk.wait(lambda: all(watcher.payload(topic("disponible", n)) == b"online" for n in names),
                  "veinte online", detail=lambda: repr([n for n in names if
                                                          watcher.payload(topic("disponible", n)) != b"online"]))
        for name in names:
            watcher.publish(topic("orden", name), b"inicio")
        desk.wait(lambda: all((estado(watcher, n) or {}).get("riego") == "en curso" for n in names),
                  "veinte estados en curso")
        desk.step("«detener» a la estación 7 la detiene a ella sola")
        watcher.publish(topic("orden", names[6]), b"detener")
        desk.wait(lambda: estado(watcher, names[6])["riego"] == "detenido", "la 7 detenida")
        # The others have each published a tick since: they heard nothing.
        ticks = {n: watcher.count(topic("estado", n)) for n in names}
        desk.wait(lambda: all(watcher.count(topic("estado", n)) > ticks[n] for n in names if n != names[6]),
                  "las demás siguen publicando")
        self.assertEqual([n for n in names if estado(watcher, n)["riego"] != "en curso"], [names[6]])
        desk.step("SIGKILL a cinco: esas cinco, y solo esas, pasan a offline")
        killed = [names[i] for i in (1, 4, 10, 12, 18)]
        for name in killed:
            os.killpg(stations[name].pid, signal.SIGKILL)
        desk.wait(lambda: all(watcher.payload(topic("disponible", n)) == b"offline" for n in killed),
                  "las cinco offline", timeout=30)
        self.assertEqual([n for n in names if watcher.payload(topic("disponible", n)) == b"offline"], killed)

    def test_will_after_kill(self):
        desk = self.desk
        watcher = self.watcher()
        app, main = self.start_station("--mqtt", "mqtt://127.0.0.1:%d" % PORT, "--mqtt-id", ID)
        self.open_station_window(app, main, crops=["UVA"])
        desk.wait_equal(lambda: watcher.payload(topic("disponible")), b"online", "disponible: online")
        desk.step("SIGKILL: el broker da el testamento, offline")
        os.killpg(self.tormelo.pid, signal.SIGKILL)
        desk.wait_equal(lambda: watcher.payload(topic("disponible")), b"offline", "disponible: offline",
                        timeout=30)

    def test_without_mqtt_nothing_changes(self):
        desk = self.desk
        app, main = self.start_station()
        desk.step("sin --mqtt los menús son los de siempre")
        items = {}
        for menu_name in ("Archivo", "Ayuda"):
            menu = desk.wait(lambda: d.find(main, "menu item", menu_name,
                                            pred=lambda a: d.role(a.parent) == "menu bar"),
                             "el menú " + menu_name, show=main)
            d.do_action(menu, "ShowMenu", "Press")
            items[menu_name] = desk.wait(lambda: [d.name(a) for a in d.find_all(
                main, "menu item", pred=lambda a: d.showing(a) and d.role(a.parent) != "menu bar")],
                "las opciones del menú " + menu_name, show=main)
            desk.press_keys("Escape")
            desk.wait(lambda: not [a for a in d.find_all(main, "menu item", pred=lambda a: d.showing(a) and
                                                          d.role(a.parent) != "menu bar")], "el menú se cierra")
        self.assertEqual(items, {"Archivo": ["Iniciar Sesion", "Salir"], "Ayuda": ["Como Iniciar", "Acerca del proyecto"]})
        desk.step("abierta la ventana de la estación, no se conecta al broker ni carga el módulo MQTT")
        self.open_station_window(app, main, crops=["UVA"])
        desk.port_said(self.tormelo, "tcp")
        with open("/proc/%d/maps" % self.tormelo.pid) as f:
            mapped = {line.split()[-1] for line in f if "/" in line}
        self.assertEqual([m for m in mapped if re.search(r"tormelo_mqtt|mosquitto", m)], [])
        self.assertNotIn("New client connected", desk.log_tail("mosquitto", 200))


if __name__ == "__main__":
    in_own_network()
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
