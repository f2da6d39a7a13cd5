// SPDX-License-Identifier: GPL-3.0-or-later
// What the web console's reading of some bytes comes to, through the same
// plain functions the server calls, and the rules that reading must keep:
// a head it reads is exactly its bytes again, and nothing it accepts holds a
// line end another reader could see elsewhere.
#pragma once

#include "station/web/key_file.h"
#include "station/web/request.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace webcheck {

struct Reading {
    bool whole = false;               // a head and nothing after it
    std::optional<web::Route> route;  // served: vetted, and its key right where it needs one
    bool keyRefused = false;          // vetted, but its key wrong or missing
};

inline bool hasBareLineEnd(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return true;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return true;
    }
    return false;
}

// Empty when a rule is broken.
inline std::optional<Reading> read(QByteArrayView bytes, const web::Identity& self,
                                   const QByteArray& key) {
    Reading reading;
    const web::HeadScan scan = web::scanHead(bytes);
    if (scan.kind != web::HeadScan::Whole)
        return reading;
    if (scan.size != bytes.size() || hasBareLineEnd(bytes))
        return std::nullopt;
    reading.whole = true;
    const auto request = web::parseHead(bytes);
    if (!request)
        return reading;
    if (web::headText(*request) != bytes || !request->has("host"))
        return std::nullopt;
    const web::Verdict verdict = web::judge(*request, self);
    if (!verdict.route)
        return reading;
    if (web::routeNeedsKey(*verdict.route) && !web::keyMatches(key, web::presentedKey(*request))) {
        reading.keyRefused = true;
        return reading;
    }
    reading.route = verdict.route;
    return reading;
}

}  // namespace webcheck
