// SPDX-License-Identifier: GPL-3.0-or-later
// Request heads as a smuggler writes them: each request the page makes, bent
// in every way two readers of HTTP may disagree on, with and without the key.
// The differential test sends them to the station; the fuzz target's seeds
// and its check read the same rows.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace heads {

inline const QByteArray kKeyText = "00112233445566778899aabbccddeeff";

struct Row {
    QString name;
    QByteArray bytes;         // PORT stands for the console's port
    bool byteByByte = false;  // sent a byte a write
    bool wellFormed = false;  // a strict head that asks for what it says
    QByteArray method;        // what it asks for, when well formed
    QByteArray target;
    bool keyed = false;  // carries the right key
};

struct Base {
    const char* method;
    const char* target;
    const char* headers = "";  // CR LF ended lines the request always carries
};
// The page's WebSocket: the upgrade Qt's WebSocket server reads after the console.
inline constexpr const char* kUpgrade =
    "Upgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
inline constexpr Base kBases[] = {{"GET", "/api/estado"},
                                  {"POST", "/api/inicio"},
                                  {"POST", "/api/detener"},
                                  {"GET", "/"},
                                  {"GET", "/api/eventos", kUpgrade}};

// Whether the route needs the key in its Authorization header.
inline bool needsKey(const QByteArray& target) {
    return target == "/api/estado" || target == "/api/inicio" || target == "/api/detener";
}

struct Bend {
    const char* name;
    bool wellFormed;
    QByteArray (*make)(const QByteArray& line, const QByteArray& host, const QByteArray& key);
    bool byteByByte = false;
};

inline QByteArray smuggled() {
    return "POST /api/detener HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n";
}

// line: "METHOD TARGET"; host: "Host: 127.0.0.1:PORT"; key: its header line or empty.
inline const QList<Bend>& bends() {
    using B = QByteArray;
    static const QList<Bend> all = {
        {"as the page sends it", true,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"byte by byte", true,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n";
         },
         true},
        {"Content-Length 0", true,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "Content-Length: 0\r\n\r\n";
         }},
        {"no space after the colon", true,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + B(h).replace(": ", ":") + "\r\n" + k + "\r\n";
         }},
        {"bare LF after the request line", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\n" + h + "\r\n" + k + "\r\n";
         }},
        {"bare LF after Host", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\n" + k + "\r\n";
         }},
        {"bare LF as the blank line", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "\n" + smuggled();
         }},
        {"bare LF hiding a second request", false,
         [](const B& l, const B& h, const B&) {
             return l + " HTTP/1.1\n" + B(h).replace(": ", ":") + "\n\r\n" +
                    smuggled().replace(" HTTP", "?x: HTTP");
         }},
        {"bare LF hiding a second request, byte by byte", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\n" + B(h).replace(": ", ":") + "\n" + k + "\r\n" + smuggled();
         },
         true},
        {"bare CR after the request line", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r" + h + "\r\n" + k + "\r\n";
         }},
        {"bare CR inside a value", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "X-A: 1\r2\r\n\r\n";
         }},
        {"CR LF LF", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n\n";
         }},
        {"CR CR LF", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"space before the colon", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + B(h).replace(":", " :") + "\r\n" + k + "\r\n";
         }},
        {"tab before the colon", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + B(h).replace(":", "\t:") + "\r\n" + k + "\r\n";
         }},
        {"a name that is no token", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "X(A): 1\r\n\r\n";
         }},
        {"a line with no colon", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "X-A\r\n\r\n";
         }},
        {"an empty name", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + ": 1\r\n\r\n";
         }},
        {"obs-fold", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "X-A: 1\r\n 2\r\n\r\n";
         }},
        {"obs-fold of the key", false,
         [](const B& l, const B& h, const B&) {
             return l + " HTTP/1.1\r\n" + h + "\r\nAuthorization: Bearer\r\n " + kKeyText +
                    "\r\n\r\n";
         }},
        {"two Hosts", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"two Hosts, the second another", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\nHost: granja.example\r\n" + k + "\r\n";
         }},
        {"no Host", false,
         [](const B& l, const B&, const B& k) { return l + " HTTP/1.1\r\n" + k + "\r\n"; }},
        {"two keys", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k +
                    "Authorization: Bearer x\r\nAuthorization: Bearer x\r\n\r\n";
         }},
        {"absolute form", false,
         [](const B& l, const B& h, const B& k) {
             return B(l).replace(" /", " http://127.0.0.1:PORT/") + " HTTP/1.1\r\n" + h + "\r\n" +
                    k + "\r\n";
         }},
        {"a fragment", false,
         [](const B& l, const B& h, const B& k) {
             return l + "#a HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"chunked", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k +
                    "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n";
         }},
        {"chunked, body still to come", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "Transfer-Encoding: chunked\r\n\r\n";
         }},
        {"chunked and a length", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k +
                    "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n";
         }},
        {"a length and a body", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "Content-Length: 7\r\n\r\ndetener";
         }},
        {"two lengths", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k +
                    "Content-Length: 0\r\nContent-Length: 0\r\n\r\n";
         }},
        {"two requests in one write", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n" + smuggled();
         }},
        {"HTTP/1.0", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.0\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"HTTP/0.9", false, [](const B& l, const B&, const B&) { return l + "\r\n\r\n"; }},
        {"lower-case version", false,
         [](const B& l, const B& h, const B& k) {
             return l + " http/1.1\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"lower-case method", false,
         [](const B& l, const B& h, const B& k) {
             const qsizetype space = l.indexOf(' ');
             return l.left(space).toLower() + l.mid(space) + " HTTP/1.1\r\n" + h + "\r\n" + k +
                    "\r\n";
         }},
        {"two spaces", false,
         [](const B& l, const B& h, const B& k) {
             return B(l).replace(" ", "  ") + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"a tab for the space", false,
         [](const B& l, const B& h, const B& k) {
             return B(l).replace(" ", "\t") + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"a space after the version", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1 \r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"a blank line first", false,
         [](const B& l, const B& h, const B& k) {
             return "\r\n" + l + " HTTP/1.1\r\n" + h + "\r\n" + k + "\r\n";
         }},
        {"a NUL in a value", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k +
                    B("X-A: 1\0"
                      "2\r\n\r\n",
                      12);
         }},
        {"a byte past ASCII in a value", false,
         [](const B& l, const B& h, const B& k) {
             return l + " HTTP/1.1\r\n" + h + "\r\n" + k + "X-A: \xff\r\n\r\n";
         }},
    };
    return all;
}

inline QList<Row> rows() {
    QList<Row> out;
    for (const Bend& bend : bends()) {
        for (const Base& base : kBases) {
            for (const bool keyed : {false, true}) {
                const QByteArray line = QByteArray(base.method) + ' ' + base.target;
                const QByteArray key = QByteArray(base.headers) +
                                       (keyed ? "Authorization: Bearer " + kKeyText + "\r\n" : "");
                Row row;
                row.name = QStringLiteral("%1 %2, %3, %4")
                               .arg(QLatin1String(base.method), QLatin1String(base.target),
                                    QLatin1String(bend.name),
                                    keyed ? QStringLiteral("key") : QStringLiteral("no key"));
                row.bytes = bend.make(line, "Host: 127.0.0.1:PORT", key);
                row.byteByByte = bend.byteByByte;
                row.wellFormed = bend.wellFormed;
                row.method = base.method;
                row.target = base.target;
                row.keyed = keyed;
                out.append(row);
            }
        }
    }
    return out;
}

}  // namespace heads
