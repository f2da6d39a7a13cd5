# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail

SARVELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SARVELO_BUILD="${SARVELO_BUILD:-$SARVELO_ROOT/build}"

SARVELO_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6sql6-sqlite libgl-dev
    qt6-svg-dev qt6-translations-l10n
    libsqlite3-dev sqlite3
    googletest libbenchmark-dev clang-14 clang-format
    socat xvfb xauth x11-utils xdotool imagemagick dbus-x11 at-spi2-core python3 python3-pyatspi
    fonts-liberation fonts-dejavu-core
    dpkg-dev file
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

install_missing_packages() {
    local missing=()
    local pkg
    for pkg in "${SARVELO_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Instalando paquetes que faltan: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_sarvelo() {
    local werror="${1:-OFF}"
    cmake -S "$SARVELO_ROOT" -B "$SARVELO_BUILD" -DSARVELO_WERROR="$werror" >/dev/null
    cmake --build "$SARVELO_BUILD" --parallel "$(nproc)"
}

# The fuzz targets build apart, with clang and the sanitizers.
build_fuzz_targets() {
    local seconds="$1"
    cmake -S "$SARVELO_ROOT/tests/fuzz" -B "$SARVELO_BUILD/fuzz" -DCMAKE_CXX_COMPILER=clang++-14 \
        -DSARVELO_FUZZ_SECONDS="$seconds" >/dev/null
    cmake --build "$SARVELO_BUILD/fuzz" --parallel "$(nproc)"
}
