#!/usr/bin/env bash
# Starts the whole system on one machine: the station (Tormelo) and the serial
# monitor (Dorvex) on the two ends of a virtual serial cable, the remote console
# (IP) pointed at the station's port on loopback, and opens the station window.
# With a display it runs until Ctrl-C; with none it runs under Xvfb, saves a
# screenshot of the windows, prints its path and ends.
#
#   start_system.sh [--station-serial PORT] [--monitor-serial PORT] [--tcp-port N]
#                   [--headless] [--screenshot FILE]
#
# The same settings may come from SARVELO_STATION_SERIAL, SARVELO_MONITOR_SERIAL,
# SARVELO_TCP_PORT, SARVELO_SCREENSHOT. Without serial ports a socat
# pseudo-terminal pair stands in for the cable.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="${SARVELO_BIN:-${SARVELO_BUILD:-$ROOT/build}/bin}"
PYTHON=/usr/bin/python3 # the system's, which has pyatspi

station_serial="${SARVELO_STATION_SERIAL:-}"
monitor_serial="${SARVELO_MONITOR_SERIAL:-}"
tcp_port="${SARVELO_TCP_PORT:-}"
screenshot="${SARVELO_SCREENSHOT:-}"
headless=0

usage() {
    sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
    case "$1" in
        --station-serial) station_serial="${2:?falta el puerto tras $1}"; shift 2 ;;
        --monitor-serial) monitor_serial="${2:?falta el puerto tras $1}"; shift 2 ;;
        --tcp-port) tcp_port="${2:?falta el número tras $1}"; shift 2 ;;
        --headless) headless=1; shift ;;
        --screenshot) screenshot="${2:?falta el archivo tras $1}"; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "Opción desconocida: $1" >&2; usage >&2; exit 2 ;;
    esac
done

if [ -n "$tcp_port" ] && ! [[ "$tcp_port" =~ ^[0-9]+$ && "$tcp_port" -ge 1 && "$tcp_port" -le 65535 ]]; then
    echo "El puerto TCP debe ser un número de 1 a 65535: $tcp_port" >&2
    exit 2
fi

RUN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/sarvelo-run.XXXXXX")"
PIDS=() # each a process group of its own (setsid), ended as a group

say() { printf '%s\n' "$*"; }

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    local pid i
    # Programs first, then the display and the buses they use.
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        pid="${PIDS[i]}"
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        pid="${PIDS[i]}"
        for _ in $(seq 50); do
            kill -0 -- "-$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # Programs ended by a signal leave their serial-port lock files behind.
    local lock_name="LCK..${RUN_DIR//\//_}"
    local lock_dir
    for lock_dir in /var/lock /run/lock /tmp /var/tmp; do
        rm -f "$lock_dir/$lock_name"_* 2>/dev/null || true
    done
    rm -rf "$RUN_DIR"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# start LOG COMMAND...: runs COMMAND in a process group of its own.
start() {
    local log="$RUN_DIR/$1.log"
    shift
    setsid "$@" </dev/null >"$log" 2>&1 &
    PIDS+=("$!")
    LAST_PID=$!
}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local limit=$(($1 * 10)) what="$2"
    shift 2
    for _ in $(seq "$limit"); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    echo "No se logró a tiempo: $what" >&2
    return 1
}

require_program() {
    if [ ! -x "$BIN/$1" ]; then
        say "$1 aún no está compilado en $BIN; se arranca lo que hay."
        return 1
    fi
}

# ---- catalogue: a writable copy, so the shipped one stays clean ------------
data_home="${XDG_DATA_HOME:-$HOME/.local/share}/sarvelo"
catalogue="$data_home/cultivos.mdb"
if [ ! -f "$catalogue" ]; then
    mkdir -p "$data_home"
    cp "$BIN/cultivos.mdb" "$catalogue"
    chmod u+w "$catalogue"
    say "Catálogo copiado a $catalogue (los cambios de tiempo se guardan ahí)."
else
    say "Catálogo: $catalogue"
fi

# ---- TCP port: 1007 where it can be bound, else a free one above 1024 -------
port_free() {
    "$PYTHON" - "$1" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
try:
    s.bind(("0.0.0.0", int(sys.argv[1])))
except OSError:
    sys.exit(1)
EOF
}
if [ -z "$tcp_port" ]; then
    if port_free 1007; then
        tcp_port=1007
    else
        tcp_port="$(cd "$ROOT/tests/system" && "$PYTHON" -B -c 'import atspi_driver; print(atspi_driver.free_tcp_port())')"
        say "El puerto 1007 no se puede usar aquí (hacen falta privilegios o ya está ocupado);"
        say "la estación escucha en el puerto $tcp_port."
    fi
fi
say "Puerto TCP de la estación: $tcp_port"

# ---- serial cable: real ports, or a pseudo-terminal pair --------------------
if [ -z "$station_serial" ] || [ -z "$monitor_serial" ]; then
    if [ -n "$station_serial$monitor_serial" ]; then
        echo "Indique los dos puertos serie (--station-serial y --monitor-serial) o ninguno." >&2
        exit 2
    fi
    start socat socat -d -d pty,raw,echo=0,link="$RUN_DIR/tormelo-serial" pty,raw,echo=0,link="$RUN_DIR/dorvex-serial"
    wait_until 10 "la línea serie virtual (socat)" test -e "$RUN_DIR/tormelo-serial" -a -e "$RUN_DIR/dorvex-serial"
    # The links, not /dev/pts/N: the programs' lock files then carry this
    # run's folder in their names, so no stale lock of another run is in the way.
    station_serial="$RUN_DIR/tormelo-serial"
    monitor_serial="$RUN_DIR/dorvex-serial"
    say "Línea serie virtual: la estación escribe en $station_serial ($(readlink -f "$station_serial")),"
    say "el monitor lee de $monitor_serial ($(readlink -f "$monitor_serial"))."
else
    say "Puertos serie: estación $station_serial, monitor $monitor_serial."
fi

# ---- display and accessibility bus ------------------------------------------
# The programs run on X (XWayland on a Wayland desktop), so no DISPLAY means none.
if [ "$headless" -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    headless=1
fi
placing=()
if [ "$headless" -eq 1 ]; then
    # A number with neither a lock file nor a socket (lock files in /tmp are not
    # always kept); a server that fails to start is tried again elsewhere.
    # -noreset: a server that resets when its last client leaves refuses
    # whoever connects at that moment.
    display_number=""
    for _ in $(seq 30); do
        n=$((100 + RANDOM % 9900))
        [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
        : >"$RUN_DIR/display"
        exec {display_fd}>"$RUN_DIR/display"
        start xvfb Xvfb ":$n" -displayfd "$display_fd" -nolisten tcp -noreset -screen 0 2120x1200x24
        xvfb_pid=$LAST_PID
        exec {display_fd}>&-
        wait_until 20 "el servidor X virtual (Xvfb)" \
            sh -c "test -s '$RUN_DIR/display' || ! kill -0 $xvfb_pid 2>/dev/null" || true
        if kill -0 "$xvfb_pid" 2>/dev/null && [ "$(head -n1 "$RUN_DIR/display")" = "$n" ]; then
            display_number=$n
            break
        fi
        kill -KILL -- "-$xvfb_pid" 2>/dev/null || true
    done
    if [ -z "$display_number" ]; then
        echo "No se pudo arrancar el servidor X virtual (Xvfb):" >&2
        cat "$RUN_DIR/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$display_number"
    unset WAYLAND_DISPLAY XAUTHORITY
    # No window manager here: the console and the monitor go beside the station.
    placing=(--place "IP=1450,0" --place "Monitoreo de Cultivos=1450,420")
    say "Sin pantalla: se usa el servidor X virtual $DISPLAY."
    [ -n "$screenshot" ] || screenshot="${XDG_CACHE_HOME:-$HOME/.cache}/sarvelo/sistema-$(date +%Y%m%d-%H%M%S).png"
fi
export QT_QPA_PLATFORM=xcb

a11y_bus_on() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
a11y_bus_activatable() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListActivatableNames 2>/dev/null | grep -q '"org.a11y.Bus"'
}
a11y_address=""
# A desktop's own accessibility bus is used as it is, so its screen reader sees
# the programs too; otherwise a private session bus and accessibility bus.
if [ "$headless" -eq 1 ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || ! { a11y_bus_on || a11y_bus_activatable; }; then
    start dbus dbus-daemon --session --nofork --nopidfile --print-address=1
    wait_until 10 "el bus de sesión" test -s "$RUN_DIR/dbus.log"
    DBUS_SESSION_BUS_ADDRESS="$(grep -m1 '^unix:' "$RUN_DIR/dbus.log")"
    export DBUS_SESSION_BUS_ADDRESS
    # Without DISPLAY the launcher leaves the X root window alone.
    start a11y env -u DISPLAY /usr/libexec/at-spi-bus-launcher --launch-immediately
    wait_until 10 "el bus de accesibilidad" a11y_bus_on
    # Only for the helper that opens the window: Qt programs given this variable
    # do not show up on the bus.
    a11y_address="$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress | tr -d ' ')"
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset AT_SPI_BUS_ADDRESS

# ---- the three programs ------------------------------------------------------
require_program Tormelo || exit 1
start tormelo "$BIN/Tormelo" --serial-port "$station_serial" --tcp-port "$tcp_port" --catalogue "$catalogue"
tormelo_pid=$LAST_PID
if require_program Dorvex; then
    start dorvex "$BIN/Dorvex" --serial-port "$monitor_serial"
fi
if require_program IP; then
    start ip "$BIN/IP" --server 127.0.0.1 --port "$tcp_port"
fi

open_args=(--pid "$tormelo_pid" "${placing[@]}")
[ -z "$screenshot" ] || open_args+=(--screenshot "$screenshot")
[ ! -x "$BIN/Dorvex" ] || open_args+=(--expect "Monitoreo de Cultivos")
[ ! -x "$BIN/IP" ] || open_args+=(--expect IP)
if ! AT_SPI_BUS_ADDRESS="${a11y_address:-}" "$PYTHON" "$ROOT/scripts/lib/open_station_window.py" "${open_args[@]}"; then
    say "No se pudo abrir la ventana de la estación por sí sola: elija Archivo > Iniciar Sesion."
    for p in tormelo dorvex ip; do
        [ -s "$RUN_DIR/$p.log" ] && { say "--- $p ---"; tail -n 20 "$RUN_DIR/$p.log"; }
    done
    [ "$headless" -eq 0 ] || exit 1
fi

if [ "$headless" -eq 1 ]; then
    say "Captura de las ventanas: $screenshot"
    exit 0
fi

say "El sistema está en marcha. Ctrl-C lo termina todo."
# Runs until Ctrl-C or until the station ends (its Salir).
wait "$tormelo_pid" || true
say "La estación terminó; se cierra el resto."
