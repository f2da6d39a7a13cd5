// The station's web console: follows the station by a WebSocket (polling
// /api/estado when it cannot), and sends its two commands. The key comes in
// the address after "#", which the browser never sends; from then on it goes
// only in the Authorization header and the WebSocket's first message.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const POLL_MS = 1000;
  const RETRY_MS = 5000;
  const QUIET_MS = 5000;

  let key = location.hash.replace(/^#/, "");
  if (key) {
    sessionStorage.setItem("clave", key);
    // Out of the address bar and the history, once kept for this tab.
    history.replaceState(null, "", location.pathname);
  } else {
    key = sessionStorage.getItem("clave") || "";
  }

  let last = null;          // the last state shown
  let lastNews = 0;         // when it came
  let socket = null;
  let pollTimer = null;
  let reachable = null;

  function announce(text) {
    const region = $("aviso");
    // A new node, so that the same words said twice are read twice.
    region.textContent = "";
    window.setTimeout(() => { region.textContent = text; }, 50);
  }

  function setConnection(ok, text) {
    const el = $("conexion");
    el.textContent = text;
    el.classList.toggle("mal", !ok);
    if (reachable !== ok) {
      if (reachable !== null) announce(text);
      reachable = ok;
    }
  }

  const riegoText = {
    "listo": "Riego: listo para empezar",
    "en curso": "Riego: en curso",
    "terminado": "Riego: terminado",
    "detenido": "Riego: detenido",
  };

  function hoursText(crop) {
    if (crop.terminado) return "Riego Terminado";
    if (crop.horas === null) return "Horas: por asignar";
    return crop.horas === 1 ? "Queda 1 hora" : "Quedan " + crop.horas + " horas";
  }

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  function render(state) {
    const before = last;
    last = state;
    lastNews = Date.now();
    $("riego").textContent = riegoText[state.riego] || "Riego: " + state.riego;
    $("hora").textContent = state.hora;

    const wells = $("pozos");
    wells.replaceChildren();
    state.pozos.forEach((on, i) => {
      const li = element("li", undefined, on ? "encendido" : "apagado");
      const mark = element("span", on ? "●" : "○", "marca");
      mark.setAttribute("aria-hidden", "true");
      li.append(mark, element("span", "Pozo " + (i + 1) + ": " + (on ? "encendido" : "apagado")));
      wells.append(li);
    });

    const crops = $("cultivos");
    crops.replaceChildren();
    state.cultivos.forEach((crop, i) => {
      const li = element("li", undefined, crop.terminado ? "terminado" : "regando");
      li.append(element("h3", "Cultivo " + (i + 1) + ": " + crop.nombre));
      const mark = element("span", crop.terminado ? "✔" : "▶", "marca");
      mark.setAttribute("aria-hidden", "true");
      const p = element("p");
      p.append(mark, element("span", hoursText(crop)));
      li.append(p);
      crops.append(li);
    });
    $("sin-cultivos").hidden = state.cultivos.length > 0;

    // What changed, said once; the hours counting down are not news.
    if (!before) return;
    const news = [];
    if (before.riego !== state.riego) news.push(riegoText[state.riego] || state.riego);
    state.pozos.forEach((on, i) => {
      if (before.pozos[i] !== on) news.push("Pozo " + (i + 1) + (on ? " encendido" : " apagado"));
    });
    const names = (s) => s.cultivos.map((c) => c.nombre).join(", ");
    if (names(before) !== names(state)) {
      news.push(state.cultivos.length ? "Cultivos: " + names(state) : "Sin cultivos");
    } else {
      state.cultivos.forEach((c, i) => {
        if (c.terminado && !before.cultivos[i].terminado) news.push(c.nombre + ": Riego Terminado");
      });
    }
    if (news.length) announce(news.join(". ") + ".");
  }

  function authorised(options) {
    options = options || {};
    options.headers = { "Authorization": "Bearer " + key };
    options.cache = "no-store";
    options.credentials = "omit";
    return options;
  }

  function refusalText(status) {
    if (status === 401) return "La clave no es la de esta estación: vuelva a leer el código en la estación (Ayuda > Consola web).";
    if (status === 429) return "Demasiadas claves incorrectas desde este teléfono: espere un minuto.";
    return "La estación rechazó la petición (" + status + ").";
  }

  async function poll() {
    try {
      const response = await fetch("/api/estado", authorised());
      if (!response.ok) {
        setConnection(false, refusalText(response.status));
        return;
      }
      render(await response.json());
      setConnection(true, "Conectado con la estación (consultando cada segundo).");
    } catch (e) {
      setConnection(false, "No se puede contactar con la estación. Se sigue intentando…");
    }
  }

  function startPolling() {
    if (pollTimer === null) {
      poll();
      pollTimer = window.setInterval(poll, POLL_MS);
    }
  }

  function stopPolling() {
    if (pollTimer !== null) {
      window.clearInterval(pollTimer);
      pollTimer = null;
    }
  }

  function follow() {
    let opened = false;
    try {
      socket = new WebSocket("ws://" + location.host + "/api/eventos");
    } catch (e) {
      startPolling();
      window.setTimeout(follow, RETRY_MS);
      return;
    }
    socket.onopen = () => { opened = true; socket.send(key); };
    socket.onmessage = (event) => {
      stopPolling();
      render(JSON.parse(event.data));
      setConnection(true, "Conectado con la estación.");
    };
    socket.onclose = (event) => {
      socket = null;
      if (event.code === 1008) {
        setConnection(false, refusalText(401));
        return;
      }
      if (!opened || reachable !== false) startPolling();
      window.setTimeout(follow, RETRY_MS);
    };
  }

  // The station sends its clock every second: a silence means it is busy
  // (a box open on its screen) or gone.
  window.setInterval(() => {
    if (reachable && lastNews && Date.now() - lastNews > QUIET_MS) {
      setConnection(false, "Sin noticias de la estación desde las " + (last ? last.hora : "--:--:--") +
        ": puede tener un cuadro abierto en su pantalla, o no responder.");
    }
  }, 1000);

  async function send(command, done) {
    const buttons = [$("iniciar"), $("detener"), $("si"), $("no")];
    buttons.forEach((b) => { b.disabled = true; });
    const result = $("resultado");
    try {
      const response = await fetch("/api/" + command, authorised({ method: "POST" }));
      if (!response.ok) {
        result.textContent = refusalText(response.status);
      } else {
        const answer = await response.json();
        render(answer.estado);
        result.textContent = answer.resultado === "hecho" ? done
          : "La estación tiene un cuadro abierto en su pantalla: la orden se cumplirá al cerrarlo.";
      }
    } catch (e) {
      result.textContent = "No se pudo enviar la orden: la estación no responde.";
    }
    buttons.forEach((b) => { b.disabled = false; });
    announce(result.textContent);
  }

  function closeConfirmation(focus) {
    $("confirmar").hidden = true;
    focus.focus();
  }

  $("iniciar").addEventListener("click", () => send("inicio", "Riego iniciado."));
  $("detener").addEventListener("click", () => {
    $("confirmar").hidden = false;
    $("si").focus();
  });
  $("no").addEventListener("click", () => closeConfirmation($("detener")));
  $("si").addEventListener("click", async () => {
    $("confirmar").hidden = true;
    await send("detener", "Riego detenido.");
    $("detener").focus();
  });
  $("confirmar").addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeConfirmation($("detener"));
  });

  if (!key) {
    setConnection(false, "Falta la clave de la estación: abra la dirección completa que muestra la estación (Ayuda > Consola web), o lea su código QR.");
    return;
  }
  follow();
})();
