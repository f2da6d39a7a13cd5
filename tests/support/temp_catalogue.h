// SPDX-License-Identifier: GPL-3.0-or-later
// A private copy of the built catalogue (bin/cultivos.mdb) in a temporary
// folder, so a test can read and change a real file without touching the one
// beside the programs. The built folder comes from SARVELO_BIN (CTest sets it),
// else the bin/ beside the test's own folder.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TempCatalogue {
  public:
    TempCatalogue() {
        if (!dir_.isValid()) {
            return;
        }
        path_ = dir_.filePath(QStringLiteral("cultivos.mdb"));
        QFile::remove(path_);
        ok_ = QFile::copy(builtPath(), path_) &&
              QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther);
    }

    // The catalogue the build made.
    static QString builtPath() {
        QString bin = qEnvironmentVariable("SARVELO_BIN");
        if (bin.isEmpty()) {
            bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
        }
        return QDir(bin).filePath(QStringLiteral("cultivos.mdb"));
    }

    bool isValid() const { return ok_; }
    // The copy, cultivos.mdb inside the temporary folder.
    QString path() const { return path_; }
    // The temporary folder, for further files a test needs.
    QString folder() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QString path_;
    bool ok_ = false;
};
