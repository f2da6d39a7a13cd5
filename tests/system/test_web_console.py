# SPDX-License-Identifier: GPL-3.0-or-later
"""The web console in a real browser: the built Tormelo under Xvfb with
--web-port, and a headless Chromium the size of a phone that opens the page
by the address Tormelo --web-address prints. The operator chooses crops in the
station window; the page shows them, "Iniciar riego" starts the station (its
window, its serial frame), the hours count down on the page, and "Detener",
once confirmed, stops it: the start and the confirmed stop by the keyboard
alone, each button showing its focus. The page's accessibility tree names every well,
crop and button as the page shows them. Then, with --web-port absent, the
station opens no other port and its menus are as they always were.

A second request smuggled behind a bare LF is refused whole, in the selecting
state and during a run: nothing is obeyed, nothing reaches the serial line and
the state served stays as it was. Crop names beyond the Basic Multilingual
Plane, or holding quotes, a backslash, a tab and an end tag, reach
/api/estado, the WebSocket and the page exactly as the catalogue stores them.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_web_console.py
SARVELO_WEB_SCREENSHOT=FILE also keeps the page's picture there (docs/reference.md's).
"""

import http.client
import json
import os
import re
import socket
import sqlite3
import subprocess
import time
import unittest

from tools import desktop as d

BIN = os.environ.get("SARVELO_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin")

HOURS = {"UVA": 140, "CAFE": 150, "NARANJA": 160}  # an hour is 3 s: none runs out here
CHOSEN = ["UVA", "CAFE", "NARANJA"]
FRAME = b"UVA#CAFE#NARANJA#Pozo 1#Pozo 2#@"
# Crops the catalogue is given for the names' test, upper case as the station's
# search writes what the operator typed: a letter outside the Basic
# Multilingual Plane, and what JSON, JavaScript and HTML each treat apart.
ODD_NAMES = ["MAÍZ 🌽", 'UVA "A"\\B\tC</SCRIPT>']
# The command a red team ran against an older console: a request whose lines
# end in bare LF, a second one behind it. Only what is smuggled changes.
SMUGGLE_COMMAND = (r'''P=%d; bash -c "exec 3<>/dev/tcp/127.0.0.1/$P; printf 'GET / HTTP/1.1\nHost:127.0.0.1:$P\n\r\n'''
                   r'''%s HTTP/1.1\r\nHost: 127.0.0.1:$P\r\n\r\n' >&3; head -c 15 <&3"''')
SMUGGLED = ["POST /api/detener?x:", "POST /api/inicio?x:", "GET /api/estado?x:"]
WELLS_ON = ["Pozo 1: encendido", "Pozo 2: encendido", "Pozo 3: apagado", "Pozo 4: apagado"]


def watering(station, i):
    """Slot i of the station window in its watering look, with its hours as a
    number; None otherwise (tests/system/test_remote_console.py reads it so)."""
    heading = d.find(station, "label", "Tiempo de Riego%d" % (i + 1))
    if heading is None:
        return None
    parent, k = heading.parent, heading.getIndexInParent()
    regandose, terminado, hours, hrs = [parent.getChildAtIndex(k + o) for o in (-1, 1, 2, 3)]
    if not all(d.showing(c) for c in (regandose, hours, hrs, heading)) or d.showing(terminado):
        return None
    text = d.name(hours)
    return int(text) if text.lstrip("-").isdigit() else None


def finished(station, i):
    heading = d.find(station, "label", "Tiempo de Riego%d" % (i + 1))
    terminado = heading.parent.getChildAtIndex(heading.getIndexInParent() + 1)
    return d.name(terminado) == "Riego Terminado" and d.showing(terminado)


def listening_ports(pid):
    """The TCP ports the process listens on, IPv4 and IPv6, from the kernel's tables."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


class WebConsole(unittest.TestCase):
    # One desktop for both: the accessibility bindings join one bus per process.
    @classmethod
    def setUpClass(cls):
        cls.desk = d.Desktop("consola-web")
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
        self.desk.wait(lambda: subprocess.run(["xdpyinfo"], env=self.desk.env,
                                              capture_output=True).returncode == 0,
                       "la pantalla acepta clientes")
        tmp = os.path.join(self.desk.tmp, self.id().rsplit(".", 1)[-1])
        os.makedirs(tmp)
        self.tmp = tmp
        self.catalogue = d.copy_catalogue(BIN, tmp, HOURS)
        self.desk.serial_cable(tmp + "/station-serial", tmp + "/other-end")
        self.serial = d.SerialReader(tmp + "/other-end")
        self.addCleanup(self.serial.close)
        # A settings folder of its own: the key is made there.
        self.config = {"XDG_CONFIG_HOME": os.path.join(tmp, "config")}

    def start_station(self, web_port=None):
        argv = [os.path.join(BIN, "Tormelo"), "--serial-port", self.tmp + "/station-serial",
                "--tcp-port", "0", "--catalogue", self.catalogue]
        if web_port is not None:
            argv += ["--web-port", str(web_port)]
        self.tormelo = self.desk.launch("Tormelo", argv, extra_env=self.config)
        self.addCleanup(self.desk.end, self.tormelo)
        app = self.desk.application("Tormelo", pid=self.tormelo.pid)
        return app, self.desk.window("SARVELO", app)

    def open_station_window(self, app, main):
        d.choose_menu(self.desk, main, "Archivo", "Iniciar Sesion")
        station = self.desk.window("Sarvelo", app)
        combo = self.desk.wait(lambda: d.find(station, "combo box", pred=d.enabled), "el cuadro de cultivos",
                               show=station)
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        for n, crop in enumerate(CHOSEN, start=1):
            d.choose_combo(self.desk, combo, crop)
            self.desk.wait_equal(lambda: d.list_entries(regar), CHOSEN[:n], "la lista de riego", show=station)
        return station

    def page_address(self, web_port):
        """The loopback line of what Tormelo --web-address prints for that port
        (which nothing need listen on: it only prints)."""
        out = subprocess.run([os.path.join(BIN, "Tormelo"), "--web-address", "--web-port", str(web_port)],
                             env=dict(self.desk.env, **self.config), capture_output=True, text=True,
                             timeout=30)
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = [line for line in out.stdout.splitlines() if line.startswith("http://")]
        self.assertTrue(all(re.fullmatch(r"http://\S+:%d/#[0-9a-f]{32}" % web_port, l) for l in lines), lines)
        return next(line for line in lines if line.startswith("http://127.0.0.1:"))

    def browser(self):
        driver = d.browser.chromium(self.tmp)
        self.addCleanup(driver.quit)
        return driver

    def page_text(self, driver, element_id):
        return driver.execute_script("return document.getElementById(arguments[0]).innerText;", element_id)

    def press(self, driver, key, shift=False):
        """A key as typed on the page, to whatever has its focus."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        typing = ActionChains(driver)
        if shift:
            typing.key_down(Keys.SHIFT)
        typing.send_keys(key)
        if shift:
            typing.key_up(Keys.SHIFT)
        typing.perform()

    def focus(self, driver):
        """The focused element's text, and whether its focus shows: Chromium's
        :focus-visible, a visible outline, and the element on screen."""
        return driver.execute_script("""
            const e = document.activeElement, s = getComputedStyle(e), r = e.getBoundingClientRect();
            return [e.textContent.trim(), e.matches(':focus-visible') && s.outlineStyle !== 'none' &&
                    parseFloat(s.outlineWidth) >= 2 && r.top >= 0 && r.bottom <= innerHeight];""")

    def page_hours(self, driver):
        """The hours each crop of the page shows, as numbers (None: finished or unknown)."""
        texts = driver.execute_script(
            "return [...document.querySelectorAll('#cultivos li p span:last-child')].map(e => e.textContent);")
        return [int(m.group(1)) if (m := re.match(r"Quedan? (\d+) horas?", t)) else None for t in texts]

    def api(self, web_port, key, method, path):
        """A request as the page makes it, with the key: its status and its JSON."""
        link = http.client.HTTPConnection("127.0.0.1", web_port, timeout=30)
        try:
            link.request(method, path, headers={"Authorization": "Bearer " + key})
            answer = link.getresponse()
            return answer.status, json.loads(answer.read())
        finally:
            link.close()

    def smuggle(self, web_port, smuggled):
        """What the red team's command, as written, read, and what the same
        bytes sent at once get, read to the end."""
        command = subprocess.run(["bash", "-c", SMUGGLE_COMMAND % (web_port, smuggled)],
                                 capture_output=True, timeout=30)
        # bash writes the lines one by one and the console answers at the
        # first bare LF; it reads on until bash closes, so bash reads the answer.
        self.assertEqual(command.returncode, 0, command.stderr)
        head = command.stdout
        sent = ("GET / HTTP/1.1\nHost:127.0.0.1:%d\n\r\n%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
                % (web_port, smuggled, web_port)).encode()
        with socket.create_connection(("127.0.0.1", web_port), timeout=30) as link:
            link.sendall(sent)
            whole = b""
            while chunk := link.recv(4096):
                whole += chunk
        return head, whole

    def test_phone_starts_and_stops_the_station(self):
        from selenium.webdriver.common.keys import Keys
        desk = self.desk
        # The key is the station's whatever the port; the port is the one the
        # system gives the window's web console.
        printed = self.page_address(8080)
        unknown = subprocess.run([os.path.join(BIN, "Tormelo"), "--web-address", "--web-port", "0"],
                                 env=dict(self.desk.env, **self.config), capture_output=True, text=True,
                                 timeout=30)
        self.assertEqual((unknown.returncode, unknown.stdout), (2, ""), unknown.stderr)
        self.assertIn("--web-address necesita un puerto fijo", unknown.stderr)
        app, main = self.start_station(0)

        desk.step("el operador abre la ventana de la estación y elige tres cultivos")
        station = self.open_station_window(app, main)
        web_port = desk.port_said(self.tormelo, "web")
        address = printed.replace("127.0.0.1:8080/", "127.0.0.1:%d/" % web_port, 1)
        driver = self.browser()

        desk.step("la página, abierta con su dirección y su clave, muestra los cultivos elegidos")
        driver.get(address)
        self.assertEqual(driver.execute_script("return document.documentElement.lang"), "es")
        self.assertEqual(driver.execute_script("return [innerWidth, innerHeight]"), list(d.browser.PHONE))
        desk.wait(lambda: d.browser.ax_names(driver, "heading")[-3:] ==
                  ["Cultivo 1: UVA", "Cultivo 2: CAFE", "Cultivo 3: NARANJA"],
                  "la página muestra los cultivos de la estación",
                  detail=lambda: repr(d.browser.ax_names(driver, "heading")))
        self.assertEqual(self.page_text(driver, "conexion"), "Conectado con la estación.")
        # The key left the address bar once kept.
        self.assertNotIn("#", driver.current_url)

        desk.step("con el teclado solo: el primer tabulador lleva a «Iniciar riego», que muestra su foco")
        self.press(driver, Keys.TAB)
        self.assertEqual(self.focus(driver), ["Iniciar riego", True])
        desk.step("Intro en «Iniciar riego» inicia la estación: su ventana y su trama serie")
        self.press(driver, Keys.ENTER)
        for i, crop in enumerate(CHOSEN):
            desk.wait(lambda: watering(station, i) in (HOURS[crop], HOURS[crop] - 1),
                      "la casilla %d riega %s con sus horas" % (i + 1, crop), show=station)
        desk.wait_equal(self.serial.frame, FRAME, "la trama serie del inicio")
        desk.wait(lambda: d.enabled(d.find(station, "push button", "Terminar Riegos")), "Terminar Riegos disponible",
                  show=station)
        desk.wait_equal(lambda: self.page_text(driver, "resultado"), "Riego iniciado.", "el resultado de la orden")
        desk.wait_equal(lambda: self.page_text(driver, "riego"), "Riego: en curso", "el riego en la página")

        desk.step("las horas de la página bajan con las de la estación")
        first = desk.wait(lambda: (h := self.page_hours(driver)) and all(h) and h, "horas en la página")
        desk.wait(lambda: all(a < b for a, b in zip(self.page_hours(driver), first)),
                  "las horas de la página bajan", timeout=15,
                  detail=lambda: "%r, antes %r" % (self.page_hours(driver), first))
        desk.wait(lambda: abs(self.page_hours(driver)[0] - watering(station, 0)) <= 1,
                  "la página y la estación muestran las mismas horas",
                  detail=lambda: "%r / %r" % (self.page_hours(driver), watering(station, 0)))
        shot = os.path.join(os.environ.get("SARVELO_ARTIFACTS", self.tmp), "consola-web.png")
        d.browser.screenshot(driver, shot)
        if os.environ.get("SARVELO_WEB_SCREENSHOT"):
            d.browser.screenshot(driver, os.environ["SARVELO_WEB_SCREENSHOT"])

        desk.step("el árbol de accesibilidad de la página nombra cada pozo, cultivo y botón")
        nodes = d.browser.ax_nodes(driver)
        names = [name for _, name, _ in nodes]
        for well in WELLS_ON:
            self.assertIn(well, names)
        hours = self.page_hours(driver)
        for i, crop in enumerate(CHOSEN):
            self.assertIn("Cultivo %d: %s" % (i + 1, crop), d.browser.ax_names(driver, "heading"))
        spoken = [n for r, n, _ in nodes if r == "StaticText"]
        self.assertTrue(all(any(t in ("Quedan %d horas" % h, "Quedan %d horas" % (h - 1)) for t in spoken)
                            for h in hours), (hours, spoken))
        self.assertEqual(d.browser.ax_names(driver, "button"), ["Iniciar riego", "Detener"])
        for heading in ("Estación de riego", "Riego", "Órdenes", "Pozos", "Cultivos"):
            self.assertIn(heading, d.browser.ax_names(driver, "heading"))
        live = [node for _, _, node in nodes
                if any(p["name"] == "live" and p["value"]["value"] == "polite" for p in node.get("properties", []))]
        self.assertTrue(live, "una región viva educada")

        desk.step("«Detener» pide confirmación; «No» no detiene nada")
        driver.find_element("id", "detener").click()
        desk.wait(lambda: "Sí, detener" in d.browser.ax_names(driver, "button"), "la confirmación se muestra")
        self.assertEqual(driver.switch_to.active_element.text, "Sí, detener")
        driver.find_element("id", "no").click()
        desk.wait(lambda: "Sí, detener" not in d.browser.ax_names(driver, "button"), "la confirmación se cierra")
        self.assertIsNotNone(watering(station, 0), "la estación sigue regando")

        desk.step("con el teclado solo: «Detener», Escape la cierra; Intro en «Sí, detener» detiene la estación")
        self.assertEqual(driver.switch_to.active_element.text, "Detener")
        self.press(driver, Keys.TAB, shift=True)
        self.assertEqual(self.focus(driver), ["Iniciar riego", True])
        self.press(driver, Keys.TAB)
        self.assertEqual(self.focus(driver), ["Detener", True])
        self.press(driver, Keys.ENTER)
        desk.wait(lambda: driver.find_element("id", "si").is_displayed(), "la confirmación se muestra")
        self.assertEqual(self.focus(driver), ["Sí, detener", True])
        self.press(driver, Keys.TAB)
        self.assertEqual(self.focus(driver), ["No, seguir regando", True])
        self.press(driver, Keys.ESCAPE)
        desk.wait(lambda: not driver.find_element("id", "si").is_displayed(), "Escape cierra la confirmación")
        self.assertEqual(self.focus(driver), ["Detener", True])
        self.assertIsNotNone(watering(station, 0), "la estación sigue regando")
        self.press(driver, Keys.ENTER)
        desk.wait(lambda: driver.find_element("id", "si").is_displayed(), "la confirmación se muestra")
        self.assertEqual(self.focus(driver), ["Sí, detener", True])
        self.press(driver, Keys.ENTER)
        for i in range(len(CHOSEN)):
            desk.wait(lambda: finished(station, i), "la casilla %d muestra Riego Terminado" % (i + 1), show=station)
        desk.wait(lambda: not d.enabled(d.find(station, "push button", "Terminar Riegos")),
                  "Terminar Riegos ya no disponible", show=station)
        desk.wait_equal(lambda: self.page_text(driver, "resultado"), "Riego detenido.", "el resultado de la orden")
        desk.wait_equal(lambda: self.page_text(driver, "riego"), "Riego: detenido", "el riego en la página")
        desk.wait(lambda: d.browser.ax_names(driver, "StaticText").count("Riego Terminado") == 3,
                  "la página lee Riego Terminado en cada cultivo")
        self.assertEqual(self.focus(driver), ["Detener", True])
        self.assertIsNone(self.tormelo.poll(), "Tormelo sigue en marcha")

    def test_smuggled_request_is_refused(self):
        desk = self.desk
        key = self.page_address(8080).rsplit("#", 1)[1]
        app, main = self.start_station(0)
        station = self.open_station_window(app, main)
        web_port = desk.port_said(self.tormelo, "web")
        button = lambda caption: d.find(station, "push button", caption)

        def served():
            status, state = self.api(web_port, key, "GET", "/api/estado")
            self.assertEqual(status, 200, state)
            return state

        def smuggle_each(phase):
            """Each smuggled request answered 400 alone; then the frames on the
            line up to the one "Enviar" writes, which any obeyed start precedes."""
            for smuggled in SMUGGLED:
                with self.subTest(fase=phase, contrabando=smuggled):
                    head, whole = self.smuggle(web_port, smuggled)
                    self.assertTrue(head.startswith(b"HTTP/1.1 400 "), head)
                    self.assertTrue(whole.startswith(b"HTTP/1.1 400 "), whole)
                    self.assertEqual(whole.count(b"HTTP/1.1"), 1, whole)  # one answer, not two
                    self.assertNotIn(b"cultivos", whole)
            earlier = self.serial.take_all()
            d.press(button("Enviar"))
            later = []
            desk.wait(lambda: later.extend(self.serial.take_all()) or later, "la trama de Enviar")
            return earlier + later

        def same_but_clock(after, before):
            """The state served, the same apart from the time of day and the hours counting down."""
            blind = lambda s: dict(s, hora=None, cultivos=[dict(c, horas=None) for c in s["cultivos"]])
            self.assertEqual(blind(after), blind(before))
            for a, b in zip(after["cultivos"], before["cultivos"]):
                self.assertLessEqual(a["horas"], b["horas"])

        def fresh():
            """The state served, as the window showed it after this call."""
            hora = served()["hora"]
            return desk.wait(lambda: (s := served())["hora"] != hora and s, "un estado servido nuevo")

        desk.step("eligiendo cultivos: ninguna petición pasada de contrabando se obedece")
        # The console takes what the window shows a moment later.
        before = desk.wait(lambda: (s := served()) and [c["nombre"] for c in s["cultivos"]] == CHOSEN and s,
                           "el estado servido lista los cultivos elegidos")
        self.assertEqual(before["riego"], "listo")
        frames = smuggle_each("eligiendo")
        self.assertEqual(len(frames), 1, frames)
        self.assertEqual(d.list_entries(d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")),
                         CHOSEN)
        self.assertTrue(d.enabled(button("Seleccion Lista")), "la selección sigue abierta")
        self.assertFalse(d.enabled(button("Terminar Riegos")), "no ha empezado ningún riego")
        self.assertEqual([watering(station, i) for i in range(len(CHOSEN))], [None] * len(CHOSEN))
        self.assertEqual(dict(fresh(), hora=None), dict(before, hora=None))

        desk.step("con la clave, el inicio sí se obedece")
        status, answer = self.api(web_port, key, "POST", "/api/inicio")
        self.assertEqual((status, answer["resultado"]), (200, "hecho"))
        desk.wait_equal(self.serial.frame, FRAME, "la trama serie del inicio")
        # Once an hour has gone, a start over would show in the hours.
        desk.wait(lambda: (h := watering(station, 0)) is not None and h < HOURS["UVA"],
                  "la primera hora pasa", timeout=15, show=station)

        desk.step("regando: ninguna petición pasada de contrabando se obedece")
        before = desk.wait(lambda: (s := served())["cultivos"][0]["horas"] < HOURS["UVA"] and s,
                           "el estado servido cuenta la primera hora")
        self.assertEqual(before["riego"], "en curso")
        frames = smuggle_each("regando")
        self.assertEqual(frames, [FRAME])
        self.assertTrue(d.enabled(button("Terminar Riegos")), "el riego sigue en curso")
        hours = [watering(station, i) for i in range(len(CHOSEN))]
        self.assertTrue(all(h is not None and h <= b["horas"] for h, b in zip(hours, before["cultivos"])),
                        (hours, before))
        desk.wait(lambda: watering(station, 0) is not None and watering(station, 0) < hours[0],
                  "las horas siguen bajando", timeout=15, show=station)
        same_but_clock(fresh(), before)

    def test_names_reach_the_phone_as_stored(self):
        desk = self.desk
        with sqlite3.connect(self.catalogue) as db:
            db.executemany("INSERT INTO cultivo (nombre, tiempo, imagen) VALUES (?, ?, ?)",
                           [(name, 120, "") for name in ODD_NAMES])
        printed = self.page_address(8080)
        key = printed.rsplit("#", 1)[1]
        app, main = self.start_station(0)
        station = self.open_station_window(app, main)
        web_port = desk.port_said(self.tormelo, "web")
        address = printed.replace("127.0.0.1:8080/", "127.0.0.1:%d/" % web_port, 1)

        desk.step("el operador busca cada nombre en el catálogo y lo añade")
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        for n, name in enumerate(ODD_NAMES, start=1):
            d.set_text(d.find(station, "text", "Cultivo a Buscar:"), name)
            d.press(d.find(station, "push button", "Buscar"))
            desk.wait_equal(lambda: d.list_entries(regar), CHOSEN + ODD_NAMES[:n], "la lista de riego",
                            show=station)
        names = CHOSEN + ODD_NAMES

        desk.step("/api/estado da cada nombre tal como está guardado")
        desk.wait_equal(lambda: [c["nombre"] for c in self.api(web_port, key, "GET", "/api/estado")[1]["cultivos"]],
                        names, "los nombres de /api/estado")

        desk.step("la página los muestra, y el WebSocket los da en cada mensaje")
        driver = self.browser()
        driver.get(address)
        headings = ["Cultivo %d: %s" % (i + 1, name) for i, name in enumerate(names)]
        shown = lambda: driver.execute_script(
            "return [...document.querySelectorAll('#cultivos li h3')].map(e => e.textContent);")
        desk.wait_equal(shown, headings, "los nombres en la página")
        self.assertEqual(driver.execute_script("return document.querySelectorAll('#cultivos > li').length"),
                         len(names), "ningún nombre hace elementos")
        # What the page shows and a screen reader reads: HTML lays a tab out as one space.
        seen = [h.replace("\t", " ") for h in headings]
        self.assertEqual(driver.execute_script(
            "return [...document.querySelectorAll('#cultivos li h3')].map(e => e.innerText);"), seen)
        self.assertEqual(d.browser.ax_names(driver, "heading")[-len(names):], seen)
        driver.set_script_timeout(30)
        messages = driver.execute_async_script("""
            const [key, done] = arguments, got = [];
            const ws = new WebSocket("ws://" + location.host + "/api/eventos");
            ws.onopen = () => ws.send(key);
            ws.onmessage = (e) => { got.push(e.data); if (got.length == 2) { ws.close(); done(got); } };
            ws.onclose = () => done(got);""", key)
        self.assertEqual(len(messages), 2, messages)
        for message in messages:
            self.assertEqual([c["nombre"] for c in json.loads(message)["cultivos"]], names)

    def test_without_web_port_nothing_changes(self):
        desk = self.desk
        app, main = self.start_station()
        desk.step("sin --web-port el menú Ayuda es el de siempre")
        menu = desk.wait(lambda: d.find(main, "menu item", "Ayuda", pred=lambda a: d.role(a.parent) == "menu bar"),
                         "el menú Ayuda", show=main)
        d.do_action(menu, "ShowMenu", "Press")
        items = desk.wait(lambda: [d.name(a) for a in d.find_all(
            main, "menu item", pred=lambda a: d.showing(a) and d.role(a.parent) != "menu bar")],
            "las opciones del menú Ayuda", show=main)
        self.assertEqual(items, ["Como Iniciar", "Acerca del proyecto"])
        desk.press_keys("Escape")
        desk.step("y abierta la ventana de la estación, no escucha en más puerto que el suyo")
        self.open_station_window(app, main)
        tcp_port = desk.port_said(self.tormelo, "tcp")
        desk.wait_equal(lambda: listening_ports(self.tormelo.pid), {tcp_port}, "los puertos de Tormelo")
        desk.step("ni ha cargado el módulo de la consola web ni sus bibliotecas")
        with open("/proc/%d/maps" % self.tormelo.pid) as f:
            mapped = {line.split()[-1] for line in f if "/" in line}
        self.assertEqual([m for m in mapped if re.search(r"tormelo_web|HttpServer|WebSockets|qrencode", m)], [])


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")  # the bindings warn on every call
