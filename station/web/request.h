// SPDX-License-Identifier: GPL-3.0-or-later
// How the web console reads a request: once, strictly, before anything acts
// on it. Every line ends in CR LF and no CR or LF stands anywhere else; the
// request line is a method, one space, a path, one space and HTTP/1.1; header
// names are tokens with the colon right after them; each header comes once;
// nothing follows the blank line. What is not read so is refused, so no
// other reader of the same bytes can see a request this one did not.
//
// Plain functions of the bytes and of who the server is: no sockets, so the
// fuzz target and the tests call exactly what the server calls.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace web {

inline constexpr qsizetype kHeadLimit = 8 * 1024;  // request line and headers

// What a Host header may name: this machine by name or address, at this port.
struct Identity {
    quint16 port = 0;
    QString hostName;  // this machine's name
    QList<QHostAddress> addresses;
};

// How much of what has arrived is a request's head.
struct HeadScan {
    enum Kind {
        Incomplete,  // no blank line yet, and nothing wrong so far
        Whole,       // size bytes, the blank line included, and nothing after them
        Malformed,   // a bare CR or LF: no line end this server reads
        TooLong,     // past kHeadLimit
        Trailing,    // bytes after the blank line: a body or a second request
    };
    Kind kind = Incomplete;
    qsizetype size = 0;  // with Whole and Trailing: the head's bytes
};
HeadScan scanHead(QByteArrayView received);

struct Request {
    QByteArray method;
    QByteArray target;
    QList<QByteArray> names;  // as sent, in order
    QList<QByteArray> values;
    // The value of the header name (lower case), or a null array.
    QByteArray header(QByteArrayView name) const;
    bool has(QByteArrayView name) const;
};

// The head, its blank line included; nothing unless it is read as above.
std::optional<Request> parseHead(QByteArrayView head);
// The head's bytes again: for a head parseHead read, the same bytes.
QByteArray headText(const Request& request);

enum class Route { Page, Script, Style, State, Start, Stop, Events };
bool routeNeedsKey(Route route);  // in its Authorization header

struct Verdict {
    std::optional<Route> route;  // served, once its key is checked
    int status = 0;              // otherwise refused with this
    QByteArray text;             // and this, for a person
    QByteArray extraHeaders;     // CR LF ended lines
};
// What a request read by parseHead asks for, or why it is refused, before
// any key: parameters, a Host or Origin not ours, a body, a path or method
// not served, an upgrade where none belongs.
Verdict judge(const Request& request, const Identity& self);
bool hostIsOurs(QByteArrayView host, const Identity& self);

// The key as its Authorization header presents it ("Bearer KEY"), or empty.
QByteArray presentedKey(const Request& request);

}  // namespace web
