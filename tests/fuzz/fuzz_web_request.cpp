// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever the bytes, the web console's reading keeps its rules (see
// web_request_check.h), and every prefix of a head it refused is refused or
// still incomplete: no later byte can turn a bare line end into a good one.
#include "tests/fuzz/web_request_check.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    web::Identity self;
    self.port = 8088;
    self.hostName = QStringLiteral("granja");
    self.addresses = {QHostAddress(QStringLiteral("192.168.1.20"))};
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    if (!webcheck::read(bytes, self, key))
        std::abort();
    if (web::scanHead(bytes).kind == web::HeadScan::Malformed)
        for (qsizetype extra = 1; extra <= 4; ++extra)
            if (web::scanHead(bytes + QByteArray(extra, '\n')).kind != web::HeadScan::Malformed)
                std::abort();
    return 0;
}
