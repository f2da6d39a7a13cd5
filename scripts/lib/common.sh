# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: the Debian packages each needs, installing the missing
# ones, and the two builds. ./scripts/run builds the programs alone in
# build-run/; ./scripts/test (and bench, faults, fuzz) build everything with
# warnings as errors in build/. Neither touches the other's folder, so switching
# between them rebuilds nothing that did not change.
set -euo pipefail

SARVELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SARVELO_BUILD="${SARVELO_BUILD:-$SARVELO_ROOT/build}"
SARVELO_RUN_BUILD="${SARVELO_RUN_BUILD:-$SARVELO_ROOT/build-run}"
# The harness in tools/desktop, for every Python script started from here.
export PYTHONPATH="$SARVELO_ROOT${PYTHONPATH:+:$PYTHONPATH}"

# To build the programs.
SARVELO_BUILD_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev libsqlite3-dev
    qt6-svg-dev qt6-translations-l10n
    qt6-websockets-dev libqrencode-dev
    libmosquitto-dev
)
# To run them on a display of their own (the headless run, its screenshot) and
# drive them through the accessibility tree.
SARVELO_DESKTOP_PACKAGES=(
    socat xvfb dbus dbus-bin at-spi2-core python3 python3-pyatspi
    fonts-liberation fonts-dejavu-core
)
# Only for the tests, benchmarks, fuzzing and packaging.
SARVELO_TEST_PACKAGES=(
    libbenchmark-dev clang-14 clang-format
    sqlite3 xauth x11-utils xdotool dbus-x11
    dpkg-dev file iproute2
    chromium chromium-driver python3-selenium
    mosquitto mosquitto-clients python3-paho-mqtt
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Hace falta ser root o tener sudo para instalar: $*" >&2
        return 1
    fi
}

# install_missing_packages [run|test]: the packages that one needs (test: all).
install_missing_packages() {
    local wanted=("${SARVELO_BUILD_PACKAGES[@]}" "${SARVELO_DESKTOP_PACKAGES[@]}")
    [ "${1:-test}" = run ] || wanted+=("${SARVELO_TEST_PACKAGES[@]}")
    local missing=()
    local pkg
    # One query for all: those installed print "install ok installed".
    local installed
    installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
        awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)"
    for pkg in "${wanted[@]}"; do
        grep -qxF "$pkg" <<<"$installed" || missing+=("$pkg")
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Instalando paquetes que faltan: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Everything, warnings as errors: the tests, the benchmarks and the programs.
build_sarvelo() {
    cmake -S "$SARVELO_ROOT" -B "$SARVELO_BUILD" -DSARVELO_WERROR=ON >/dev/null
    cmake --build "$SARVELO_BUILD" --parallel "$(nproc)"
}

# The unit and fault tests with AddressSanitizer and UBSan, for ./scripts/test
# --sanitize, in a folder of their own: no benchmarks, no whole-program tests.
build_sanitized() {
    cmake -S "$SARVELO_ROOT" -B "$SARVELO_BUILD" -DSARVELO_WERROR=ON -DSARVELO_SANITIZE=ON \
        -DSARVELO_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$SARVELO_BUILD" --parallel "$(nproc)"
}

# The programs alone, for ./scripts/run.
build_for_run() {
    cmake -S "$SARVELO_ROOT" -B "$SARVELO_RUN_BUILD" -DSARVELO_BUILD_TESTS=OFF \
        -DSARVELO_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$SARVELO_RUN_BUILD" --parallel "$(nproc)"
}

prepare_run() {
    install_missing_packages run
    build_for_run
}

# The fuzz targets build apart, with clang and the sanitizers.
build_fuzz_targets() {
    local seconds="$1"
    cmake -S "$SARVELO_ROOT/tests/fuzz" -B "$SARVELO_BUILD/fuzz" -DCMAKE_CXX_COMPILER=clang++-14 \
        -DSARVELO_FUZZ_SECONDS="$seconds" >/dev/null
    cmake --build "$SARVELO_BUILD/fuzz" --parallel "$(nproc)"
}

# check_format: whether the C++ sources git knows are as clang-format writes
# them. Outside a git checkout there is no list of sources: says so, passes.
check_format() {
    if ! git -C "$SARVELO_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "Formato: no es una copia de git; no se comprueba."
        return 0
    fi
    local files=()
    # Those git knows and the working tree still has.
    mapfile -t files < <(cd "$SARVELO_ROOT" && git ls-files '*.cpp' '*.h' | while read -r f; do
        [ -f "$f" ] && printf '%s\n' "$f"; done)
    [ "${#files[@]}" -gt 0 ] || return 0
    if ! command -v clang-format >/dev/null 2>&1; then
        echo "Formato: no se pudo comprobar: falta clang-format (paquete clang-format)." >&2
        return 1
    fi
    # One call for all; each difference is reported as "FILE:LINE:COL: error: ...".
    local unformatted=()
    mapfile -t unformatted < <(cd "$SARVELO_ROOT" && clang-format --dry-run --Werror "${files[@]}" 2>&1 |
        sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
    # Every source file says its licence in its first lines.
    local unlicensed=()
    mapfile -t unlicensed < <(cd "$SARVELO_ROOT" && git ls-files '*.cpp' '*.h' '*.py' '*.sh' \
        '*.cmake' '*CMakeLists.txt' '*.sql' 'scripts/*' '.ci/*' | while read -r f; do
        [ -f "$f" ] && ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier:' && printf '%s\n' "$f"
    done)
    if [ "${#unlicensed[@]}" -gt 0 ]; then
        echo "Formato: ${#unlicensed[@]} archivos sin la línea SPDX-License-Identifier: GPL-3.0-or-later:" >&2
        printf '  %s\n' "${unlicensed[@]}" >&2
        return 1
    fi
    if [ "${#unformatted[@]}" -eq 0 ]; then
        echo "Formato: correcto (${#files[@]} archivos C++)."
        return 0
    fi
    echo "Formato: ${#unformatted[@]} archivos C++ no siguen .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "Lo corrige: clang-format -i \$(git ls-files '*.cpp' '*.h')" >&2
    return 1
}
