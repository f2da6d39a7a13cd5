// SPDX-License-Identifier: GPL-3.0-or-later
// The link texts byte for byte, as they travel in Windows-1252.
#include "messages/status_messages.h"
#include "platform/core/cp1252_codec.h"

#include <QtTest>

using messages::RemoteCommand;
using messages::Token;
using messages::WellValues;

// Pins down the text the status link carries in both directions: the frame and list composed from
// crops and wells, the tokens read back from received text, and the two remote commands. Each
// check is a table: a function ending in _data fills rows, and Qt Test runs its namesake once per
// row. Token results pass through tokensOf and then describe, so rows can state them as plain
// strings. Declaring the two message types to Qt's metatype system lets them serve as table
// columns.
Q_DECLARE_METATYPE(WellValues)
Q_DECLARE_METATYPE(RemoteCommand)

namespace {

// One line per token: "well N" or "crop <text>".
QStringList describe(const std::vector<Token>& tokens) {
    // An empty crop comes out as "crop " with nothing after it, so empty tokens still count in a
    // comparison. The prefix also keeps a crop whose text is "Pozo 5" apart from a well.
    QStringList out;
    for (const Token& t : tokens)
        out << (t.isWell() ? QStringLiteral("well %1").arg(t.well)
                           : QStringLiteral("crop ") + t.text);
    return out;
}

// The tokens of a received text, in order, as a reader is handed them.
std::vector<Token> tokensOf(const QString& received) {
    std::vector<Token> tokens;
    messages::readTokens(received, [&tokens](const Token& t) { tokens.push_back(t); });
    return tokens;
}

}  // namespace

class TestStatusMessages : public QObject {
    Q_OBJECT
  private slots:
    void compose_data();
    void compose();
    void pinaTravelsAsItsBytesBothWays();
    void readTokens_data();
    void readTokens();
    void recognise_data();
    void recognise();
};

// Each row must stream its values in the order the columns are added here, and compose() fetches
// them by these same names. The frame puts crops before wells and ends in "@"; the list puts wells
// first and has no "@".
void TestStatusMessages::compose_data() {
    QTest::addColumn<QStringList>("crops");
    QTest::addColumn<WellValues>("wells");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("list");

    const QStringList three{"MANZANA", "NARANJA", "UVA"};
    QTest::newRow("three crops, wells 1 and 2")
        << three << WellValues{1, 1, 0, 0} << "MANZANA#NARANJA#UVA#Pozo 1#Pozo 2#@"
        << "Pozo 1#Pozo 2#MANZANA#NARANJA#UVA#";
    QTest::newRow("nothing") << QStringList() << WellValues{0, 0, 0, 0} << "@"
                             << "";
    // Only the value 1 yields a well token: of {2, 1, 2, 0} just the second entry does, giving
    // "Pozo 2#".
    QTest::newRow("grayed well gives no token")
        << QStringList{"UVA"} << WellValues{2, 1, 2, 0} << "UVA#Pozo 2#@"
        << "Pozo 2#UVA#";
    QTest::newRow("wells only, in well order")
        << QStringList() << WellValues{0, 1, 1, 1} << "Pozo 2#Pozo 3#Pozo 4#@"
        << "Pozo 2#Pozo 3#Pozo 4#";
    QTest::newRow("same crop twice stays twice")
        << QStringList{"UVA", "CAFE", "UVA"} << WellValues{0, 0, 0, 0} << "UVA#CAFE#UVA#@"
        << "UVA#CAFE#UVA#";
    QTest::newRow("empty entry still closed by #")
        << QStringList{""} << WellValues{0, 0, 0, 0} << "#@"
        << "#";
}

void TestStatusMessages::compose() {
    QFETCH(QStringList, crops);
    QFETCH(WellValues, wells);
    QFETCH(QString, frame);
    QFETCH(QString, list);
    QCOMPARE(messages::composeStatusFrame(crops, wells), frame);
    QCOMPARE(messages::composeStatusList(crops, wells), list);
    // Wrapping the tag in QByteArray compares its characters; two plain char pointers would
    // compare addresses.
    if (QTest::currentDataTag() == QByteArray("three crops, wells 1 and 2")) {
        // Crops take 8 + 8 + 4 bytes, the two wells 7 each and the "@" one: 35. The list lacks the
        // "@", hence 34.
        QCOMPARE(platform::encodeCp1252(frame).size(), 35);
        QCOMPARE(platform::encodeCp1252(list).size(), 34);
    }
    if (QTest::currentDataTag() == QByteArray("nothing"))
        QCOMPARE(platform::encodeCp1252(frame), QByteArray("@"));
}

void TestStatusMessages::pinaTravelsAsItsBytesBothWays() {
    // The bytes are P, I, D1, A and "#"; D1 is the single Windows-1252 byte for Ñ, where UTF-8
    // would take two.
    const QByteArray bytes = QByteArray::fromHex("50 49 D1 41 23");
    const QString pina = QStringLiteral("PI\u00D1A");
    QCOMPARE(platform::encodeCp1252(messages::composeStatusList({pina}, {0, 0, 0, 0})), bytes);
    QCOMPARE(platform::encodeCp1252(messages::composeStatusFrame({pina}, {0, 0, 0, 0})),
             bytes + '@');
    QCOMPARE(describe(tokensOf(platform::decodeCp1252(bytes))),
             QStringList{QStringLiteral("crop ") + pina});
}

void TestStatusMessages::readTokens_data() {
    QTest::addColumn<QString>("received");
    QTest::addColumn<QStringList>("tokens");

    // A token exists only once its "#" has come, so "UVA" is left out here.
    QTest::newRow("well then unclosed crop") << "Pozo 1#UVA" << QStringList{"well 1"};
    QTest::newRow("lone #") << "#" << QStringList{"crop "};
    QTest::newRow("Pozo 4") << "Pozo 4#" << QStringList{"well 4"};
    QTest::newRow("Pozo 5 is a crop") << "Pozo 5#" << QStringList{"crop Pozo 5"};
    QTest::newRow("text after the last # dropped")
        << "MANZANA#UVA#Pozo 2#CAF" << QStringList{"crop MANZANA", "crop UVA", "well 2"};
    QTest::newRow("other spellings are crops")
        << "POZO 1#Pozo1#pozo 1#Pozo 1 #"
        << QStringList{"crop POZO 1", "crop Pozo1", "crop pozo 1", "crop Pozo 1 "};
    QTest::newRow("empty tokens between") << "#UVA##" << QStringList{"crop ", "crop UVA", "crop "};
    // Reading that starts inside "Pozo 2" sees "zo 2", which matches no well and so passes as a
    // crop.
    QTest::newRow("second half of a cut list")
        << "zo 2#UVA#" << QStringList{"crop zo 2", "crop UVA"};
    QTest::newRow("nothing") << "" << QStringList();
    QTest::newRow("no # at all") << "Pozo 1" << QStringList();
    QTest::newRow("well, crop, empty, tail")
        << "Pozo 3#FRESA##x" << QStringList{"well 3", "crop FRESA", "crop "};
    QTest::newRow("a whole status list")
        << "Pozo 1#Pozo 2#MANZANA#NARANJA#UVA#"
        << QStringList{"well 1", "well 2", "crop MANZANA", "crop NARANJA", "crop UVA"};
}

void TestStatusMessages::readTokens() {
    QFETCH(QString, received);
    QFETCH(QStringList, tokens);
    QCOMPARE(describe(tokensOf(received)), tokens);
}

// Each received text as its bytes: the test on the bytes and the test on
// their Windows-1252 text agree, non-ASCII bytes (defined or not) included.
void TestStatusMessages::recognise_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<RemoteCommand>("command");
    QTest::newRow("inicio") << QByteArray("inicio") << RemoteCommand::Start;
    QTest::newRow("detener") << QByteArray("detener") << RemoteCommand::Stop;
    QTest::newRow("Inicio") << QByteArray("Inicio") << RemoteCommand::None;
    QTest::newRow("INICIO") << QByteArray("INICIO") << RemoteCommand::None;
    QTest::newRow("inicio CR LF") << QByteArray("inicio\r\n") << RemoteCommand::None;
    QTest::newRow("inicio twice") << QByteArray("inicioinicio") << RemoteCommand::None;
    QTest::newRow("half of inicio") << QByteArray("inic") << RemoteCommand::None;
    QTest::newRow("space before") << QByteArray(" detener") << RemoteCommand::None;
    QTest::newRow("empty") << QByteArray() << RemoteCommand::None;
    // The explicit length 7 keeps the NUL in the array; without it the text would end at the NUL
    // and equal the plain command.
    QTest::newRow("NUL after") << QByteArray("inicio\0", 7) << RemoteCommand::None;
    QTest::newRow("accented o") << QByteArray("inici\xF3") << RemoteCommand::None;
    // 81 and 9D have no character assigned in Windows-1252, so these rows show that decoding
    // neither drops such a byte nor lets the text match.
    QTest::newRow("undefined byte after") << QByteArray("detener\x81") << RemoteCommand::None;
    QTest::newRow("undefined byte before") << QByteArray("\x9Dinicio") << RemoteCommand::None;
}

void TestStatusMessages::recognise() {
    QFETCH(QByteArray, received);
    QFETCH(RemoteCommand, command);
    // The overload on raw bytes and the one on decoded text must both give the row's command.
    QCOMPARE(messages::recogniseRemoteCommand(QByteArrayView(received)), command);
    QCOMPARE(messages::recogniseRemoteCommand(platform::decodeCp1252(received)), command);
}

// No application object is created, as these checks need no event loop or window.
QTEST_APPLESS_MAIN(TestStatusMessages)
#include "test_status_messages.moc"
