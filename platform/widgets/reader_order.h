// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a sorted list as its reader expects it: by the user's
// collation, letter case aside, accented letters beside their base letter.
// Without a locale of its own (C, POSIX) the system is taken to be Spanish,
// the language of the programs, so Ñ comes after N.
#pragma once

#include <QListWidgetItem>
#include <QLocale>
#include <QString>

class QComboBox;

namespace platform {

// system as the user's locale; Spanish when it names no language.
QLocale readerLocale(const QLocale& system = QLocale());

// The reader's order: collation first, and for texts it finds equal (letter
// case only) the code points, so equal texts stand the same way whatever the
// order they came in.
bool readsBefore(const QString& a, const QString& b);

// An entry of a sorted list box: with sorting on, the list puts it at its
// place in the reader's order.
class ReaderOrderItem : public QListWidgetItem {
  public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override;
};

// Adds an entry to a sorted list box at its place in the reader's order.
void addSorted(QListWidget& list, const QString& text);
// Inserts a combo box entry at its place, after any it reads as equal to.
void addSorted(QComboBox& combo, const QString& text);

}  // namespace platform
