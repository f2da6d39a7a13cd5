#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the installed station with a catalogue the user may write to: the
# shipped one is copied on first run to ${XDG_DATA_HOME:-~/.local/share}/sarvelo/,
# so time changes never touch the installed file. A --catalogue given by the
# user wins.
here="$(dirname "$(readlink -f "$0")")"
program="$here/../lib/sarvelo/Tormelo"

for arg in "$@"; do
    case "$arg" in
        --catalogue | --catalogue=* | -h | --help | --help-all | -v | --version) exec "$program" "$@" ;;
    esac
done

data_home="${XDG_DATA_HOME:-${HOME:?HOME no está definido}/.local/share}/sarvelo"
catalogue="$data_home/cultivos.mdb"
if [ ! -f "$catalogue" ]; then
    mkdir -p "$data_home" || exit 1
    cp "$here/../lib/sarvelo/cultivos.mdb" "$catalogue" || exit 1
    chmod u+w "$catalogue"
fi
exec "$program" --catalogue "$catalogue" "$@"
