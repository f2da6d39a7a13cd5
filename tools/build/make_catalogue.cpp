// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time tool: makes a new catalogue file with the station's own form
// (station/catalogue/sql.h), then runs the SQL source files of its rows, in
// order, into it. The file is written under a temporary name and renamed at
// the end, so an interrupted build never leaves a half-made catalogue behind.
//
//   make_catalogue OUTPUT SOURCE.sql...

#include "station/catalogue/sql.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool readFile(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

bool exec(sqlite3* db, const std::string& sql, const char* what) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::cerr << "make_catalogue: " << what << ": " << (message ? message : "?") << '\n';
        sqlite3_free(message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "uso: make_catalogue SALIDA FUENTE.sql...\n";
        return 2;
    }
    const std::string output = argv[1];
    const std::string temporary = output + ".tmp";
    std::remove(temporary.c_str());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        std::cerr << "make_catalogue: " << temporary << ": " << sqlite3_errmsg(db) << '\n';
        sqlite3_close(db);
        return 1;
    }
    bool ok = exec(db, "BEGIN", "BEGIN");
    for (const char* statement : catalogue::sql::kNewFile) {
        ok = ok && exec(db, statement, "schema");
    }
    for (int i = 2; ok && i < argc; ++i) {
        std::string sql;
        if (!readFile(argv[i], &sql)) {
            std::cerr << "make_catalogue: cannot read " << argv[i] << '\n';
            ok = false;
        } else {
            ok = exec(db, sql, argv[i]);
        }
    }
    ok = ok && exec(db, "COMMIT", "COMMIT");
    ok = ok && exec(db, "VACUUM", "VACUUM");
    if (sqlite3_close(db) != SQLITE_OK) {
        ok = false;
    }
    if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::cerr << "make_catalogue: " << output << " not written\n";
        return 1;
    }
    return 0;
}
