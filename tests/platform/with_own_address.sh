#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# with_own_address.sh ADDRESS PROGRAM [ARGS...]: runs PROGRAM in a network
# namespace of its own whose loopback interface also carries ADDRESS, as on a
# machine that has that address on one of its interfaces. Ends with 77
# (skipped) where this account may not make a namespace.
address="$1"
shift
if ! unshare --map-root-user --net true 2>/dev/null; then
    echo "Sin espacio de nombres de red (unshare --net no se permite aquí): prueba omitida."
    exit 77
fi
exec unshare --map-root-user --net sh -c '
    address="$1"
    shift
    ip link set lo up && ip address add "$address" dev lo || exit 1
    ip -brief address show dev lo
    exec "$@"' with_own_address "$address" "$@"
