// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/request.h"

#include <algorithm>
#include <cstring>

namespace web {

namespace {

// Turns received bytes into a route to serve or a refusal to send. scanHead finds where the head
// ends, parseHead copies it into a Request, and judge holds that against the server's identity and
// the route table. The order matters: judge relies on parseHead having refused repeated headers
// and a missing Host. For routes that routeNeedsKey names, presentedKey extracts the key;
// comparing it is left to the caller.
bool isTokenChar(char c) {
    // strchr also finds the string's closing NUL, so without the test for '\0' a zero byte would
    // pass.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
}

// all_of is true of an empty range, hence the separate test for empty text.
bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// A path and query as an origin-form target may hold them; no fragment.
bool isOriginForm(QByteArrayView target) {
    if (!target.startsWith('/'))
        return false;
    return std::all_of(target.begin(), target.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (c != '\0' && std::strchr("-._~!$&'()*+,;=:@/%?", c));
    });
}

// Visible ASCII, spaces and tabs: nothing a reader might take for a line end.
bool isFieldValue(QByteArrayView value) {
    // An empty value passes. Bytes above 0x7e do not, whether char is signed or not.
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return c == ' ' || c == '\t' || (c >= 0x21 && c <= 0x7e); });
}

// Returns a view into the caller's bytes, which must outlive it.
QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A line end is CR LF and nothing else.
bool lineEndsAreCrLf(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A CR at the very end passes here, as its LF may not have arrived; CR CR LF fails at the
        // first CR.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n')
            return false;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    }
    return true;
}

struct RouteEntry {
    const char* path;
    const char* method;
    Route route;
};
// What is served at all; every other path is 404, another method 405.
constexpr RouteEntry kRoutes[] = {
    {"/", "GET", Route::Page},
    {"/app.js", "GET", Route::Script},
    {"/app.css", "GET", Route::Style},
    {"/api/estado", "GET", Route::State},
    {"/api/inicio", "POST", Route::Start},
    {"/api/detener", "POST", Route::Stop},
    {"/api/eventos", "GET", Route::Events},  // the key comes in its first message
};

Verdict refusal(int status, const char* text, QByteArray extra = QByteArray()) {
    return Verdict{std::nullopt, status, QByteArray(text), std::move(extra)};
}

}  // namespace

// "GET / HTTP/1.1" and a blank line make 18 bytes: the mark is found at 14, and 14 + 4 is the
// head's size. Line ends are checked only up to there, so what follows the head is reported as
// Trailing whatever it holds.
HeadScan scanHead(QByteArrayView received) {
    const qsizetype end = received.indexOf(QByteArrayView("\r\n\r\n"));
    const QByteArrayView head = end < 0 ? received : received.first(end + 4);
    // A bare LF may end a line for another reader: refused as soon as seen.
    // A CR as the last byte so far may still be followed by its LF.
    if (!lineEndsAreCrLf(head))
        return {HeadScan::Malformed, 0};
    // Exactly kHeadLimit bytes with no blank line is still Incomplete, so a caller must offer at
    // least one byte more to learn that a head is too long.
    if (end < 0)
        return {received.size() > kHeadLimit ? HeadScan::TooLong : HeadScan::Incomplete, 0};
    if (end + 4 > kHeadLimit)
        return {HeadScan::TooLong, 0};
    if (received.size() > end + 4)
        return {HeadScan::Trailing, end + 4};
    return {HeadScan::Whole, end + 4};
}

// A missing header and an empty one both come back empty; has() tells them apart.
QByteArray Request::header(QByteArrayView name) const {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (QByteArrayView(names[i]).compare(name, Qt::CaseInsensitive) == 0)
            return trimmed(values[i]).toByteArray();
    return QByteArray();
}

bool Request::has(QByteArrayView name) const {
    return std::any_of(names.begin(), names.end(), [name](const QByteArray& n) {
        return QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<Request> parseHead(QByteArrayView head) {
    // Checked again here, so that the function holds for bytes that never went through scanHead.
    if (!head.endsWith("\r\n\r\n") || head.size() > kHeadLimit || !lineEndsAreCrLf(head))
        return std::nullopt;
    const QList<QByteArray> lines = head.first(head.size() - 4).toByteArray().split('\n');
    Request request;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line but the last still carries the CR of its CR LF.
        QByteArrayView line(lines[i]);
        if (i + 1 < lines.size())
            line.chop(1);
        if (line.isEmpty())
            return std::nullopt;  // a blank line inside the head
        if (i == 0) {
            // Two spaces in a row make an empty extra part, so the count of three refuses them.
            const QList<QByteArray> parts = line.toByteArray().split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || !isOriginForm(parts[1]) ||
                parts[2] != "HTTP/1.1")
                return std::nullopt;
            request.method = parts[0];
            request.target = parts[1];
            continue;
        }
        // No space before the colon, no folded line: the name is a token.
        const qsizetype colon = line.indexOf(':');
        // colon is -1 when there is none and 0 when the name is empty; both must be ruled out
        // before the line is cut there.
        if (colon <= 0 || !isToken(line.first(colon)) || !isFieldValue(line.sliced(colon + 1)))
            return std::nullopt;
        const QByteArrayView name = line.first(colon);
        // "Host" and "host" are the same name here. header() gives the first match only, while
        // another reader might take the last.
        if (request.has(name))
            return std::nullopt;
        request.names.append(name.toByteArray());
        // Kept with its outer spaces, so that headText can give back the same bytes; header()
        // trims them on reading.
        request.values.append(line.sliced(colon + 1).toByteArray());
    }
    if (!request.has("host"))
        return std::nullopt;
    return request;
}

QByteArray headText(const Request& request) {
    QByteArray text = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    for (qsizetype i = 0; i < request.names.size(); ++i)
        text += request.names[i] + ':' + request.values[i] + "\r\n";
    return text + "\r\n";
}

bool routeNeedsKey(Route route) {
    return route == Route::State || route == Route::Start || route == Route::Stop;
}

// The first test that fails decides the answer: a foreign Host gets 403 even for a path that does
// not exist.
Verdict judge(const Request& request, const Identity& self) {
    if (request.target.contains('?'))
        return refusal(400,
                       "La dirección no lleva parámetros: la clave va tras «#» en la dirección "
                       "de la página, y de ahí en la cabecera Authorization.");
    const QByteArray host = request.header("host");
    if (!hostIsOurs(host, self))
        return refusal(403, "Esta estación no se llama así (cabecera Host).");
    // Must follow the Host check: Origin is compared with Host, so a foreign page naming itself in
    // both would otherwise match. A request without Origin goes on.
    if (request.has("origin") && request.header("origin").toLower() != "http://" + host.toLower())
        return refusal(403, "Solo la página de la propia estación puede usarla.");
    if (request.has("transfer-encoding") ||
        (request.has("content-length") && request.header("content-length") != "0"))
        return refusal(413, "Las peticiones no llevan cuerpo.");
    // Paths are compared byte for byte with nothing decoded, so "/%61pp.js" is not "/app.js" and
    // gets 404.
    const auto entry = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [&](const RouteEntry& r) { return request.target == r.path; });
    if (entry == std::end(kRoutes))
        return refusal(404, "No existe.");
    if (request.method != entry->method)
        return refusal(405, "Método no permitido.", QByteArray("Allow: ") + entry->method + "\r\n");
    const bool upgrade = request.has("upgrade");
    const bool toWebSocket = request.header("upgrade").toLower() == "websocket";
    // Events must ask for an upgrade to websocket; every other route must carry no Upgrade header
    // at all.
    if (entry->route == Route::Events ? !toWebSocket : upgrade)
        return refusal(400, "Petición no válida.");
    return Verdict{entry->route, 0, {}, {}};
}

// Splits the host into name and port, then accepts the name only if it is this machine's.
// "[::1]:8080" gives "::1" and "8080"; anything but a colon after the bracket is refused.
bool hostIsOurs(QByteArrayView host, const Identity& self) {
    QByteArrayView name = host;
    QByteArrayView portText;
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        portText = name.sliced(close + 1);
        name = name.sliced(1, close - 1);
        if (!portText.isEmpty() && !portText.startsWith(':'))
            return false;
        portText = portText.isEmpty() ? portText : portText.sliced(1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        portText = name.sliced(colon + 1);
        name = name.first(colon);
    }
    const bool digits =
        std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool ok = true;
    // No port means 80, HTTP's default, so a bare "localhost" passes only when the server is on
    // port 80. The digits test is needed because toUInt would also take a plus sign.
    const uint givenPort = portText.isEmpty() ? 80 : portText.toUInt(&ok);
    if (!digits || portText.size() > 5 || !ok || givenPort != self.port || name.isEmpty())
        return false;
    const QString text = QString::fromLatin1(name).toLower();
    const QString own = self.hostName.toLower();
    // Without the test for an empty own name, a host of ".local" would match.
    if (text == QLatin1String("localhost") ||
        (!own.isEmpty() && (text == own || text == own + QLatin1String(".local"))))
        return true;
    // Only a literal address parses; any other name gives a null address and is refused without a
    // lookup.
    const QHostAddress address(text);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    // The tolerant comparison lets an IPv4 address equal its IPv6-mapped form.
    return std::any_of(self.addresses.begin(), self.addresses.end(), [&](const QHostAddress& a) {
        return a.isEqual(address, QHostAddress::TolerantConversion);
    });
}

// The scheme must be spelt exactly so. header() has already trimmed the value, so "Bearer " with
// no key no longer matches and gives an empty key.
QByteArray presentedKey(const Request& request) {
    const QByteArray authorization = request.header("authorization");
    return authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
}

}  // namespace web
