// SPDX-License-Identifier: GPL-3.0-or-later
// Why a step on the catalogue failed, in the operator's words, and the
// messages that name the file.
#pragma once

#include <QString>

namespace catalogue {

enum class Doing { Reading, Writing };

// Why a step failed, or nothing (cause empty). Busy: another program holds
// the file for now, and the catalogue is still good.
struct Trouble {
    QString cause;
    bool busy = false;
    bool any() const { return !cause.isEmpty(); }
};

// A failed statement's trouble, from SQLite's extended result code (-1
// unknown) and its text.
Trouble troubleOf(int code, const QString& text, Doing doing);

// The causes the station words itself.
QString readOnlyCause();

// The whole messages, naming the file.
QString openFailure(const QString& path, const QString& cause);
// A lookup's (reading) or a time change's (writing) failure; one that
// passes says that the program goes on.
QString stepFailure(Doing doing, const QString& path, const Trouble& trouble);
QString nameRefused();

}  // namespace catalogue
