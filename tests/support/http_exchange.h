// SPDX-License-Identifier: GPL-3.0-or-later
// A phone's or a stranger's HTTP requests to the web console, over real
// loopback sockets, for the tests.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

inline const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
inline const QByteArray kKeyText = "00112233445566778899aabbccddeeff";

// Everything the server sends until it closes (or 5 s pass). A body of
// bodyBytes follows the request a piece at a time, for as long as the
// connection lasts: the test never holds it whole.
inline QByteArray exchange(quint16 port, const QByteArray& request,
                           const QString& from = QStringLiteral("127.0.0.1"),
                           qint64 bodyBytes = 0) {
    QTcpSocket socket;
    socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write(request);
    const QByteArray piece(64 * 1024, 'x');
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            while (bodyBytes > 0 && socket.state() == QAbstractSocket::ConnectedState &&
                   socket.bytesToWrite() < piece.size()) {
                socket.write(piece.left(int(qMin<qint64>(bodyBytes, piece.size()))));
                bodyBytes -= piece.size();
            }
            got += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    return socket.isOpen() ? got + socket.readAll() : got;
}

inline QByteArray request(const QByteArray& method, const QByteArray& target, quint16 port,
                          const QByteArray& more = QByteArray()) {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\n" + more + "\r\n";
}

inline QByteArray withKey(const QByteArray& key = kKeyText) {
    return "Authorization: Bearer " + key + "\r\n";
}

inline int status(const QByteArray& response) {
    if (!response.startsWith("HTTP/1.1 "))
        return 0;
    return response.mid(9, 3).toInt();
}

inline QByteArray header(const QByteArray& response, const QByteArray& name) {
    const QByteArray head = response.left(response.indexOf("\r\n\r\n")).toLower();
    const qsizetype at = head.indexOf("\r\n" + name.toLower() + ':');
    if (at < 0)
        return QByteArray();
    const qsizetype start = at + 3 + name.size();
    const QByteArray original = response.left(response.indexOf("\r\n\r\n"));
    return original.mid(start, original.indexOf("\r\n", start) - start).trimmed();
}

inline QByteArray body(const QByteArray& response) {
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

inline QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}
