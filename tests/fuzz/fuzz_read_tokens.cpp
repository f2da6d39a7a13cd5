// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever arrives on a link, the tokens read back are exactly the text cut at
// each "#", with the tail after the last "#" dropped.
#include "messages/status_messages.h"
#include "platform/core/cp1252_codec.h"

#include <cstdlib>
#include <vector>

// Decodes the input as Windows-1252, hands it to readTokens and aborts on the first broken
// property: one token per "#", no "#" inside a token, and isWell true exactly for the texts that
// wellToken gives for 1 to 4, with the matching number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        platform::decodeCp1252(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    QString rebuilt;
    int hashes = 0;
    for (const QChar c : text) {
        hashes += c == QLatin1Char('#');
    }
    std::vector<messages::Token> tokens;
    messages::readTokens(text, [&tokens](const messages::Token& t) { tokens.push_back(t); });
    if (int(tokens.size()) != hashes) {
        std::abort();
    }
    for (const auto& token : tokens) {
        if (token.text.contains(QLatin1Char('#'))) {
            std::abort();
        }
        bool named = false;
        for (int n = 1; n <= 4; ++n) {
            named = named || token.text == messages::wellToken(n);
        }
        if (token.isWell() != named ||
            (token.isWell() && token.text != messages::wellToken(token.well))) {
            std::abort();
        }
        rebuilt += token.text + QLatin1Char('#');
    }
    // Closing each token with "#" must restore the text up to its last "#": "A#B" gives "A#".
    // Without a "#", last is -1 and left(0) is empty, as is rebuilt.
    const qsizetype last = text.lastIndexOf(QLatin1Char('#'));
    if (rebuilt != text.left(last + 1)) {
        std::abort();
    }
    return 0;
}
