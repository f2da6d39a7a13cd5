// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/reader_order.h"

#include <QCollator>
#include <QComboBox>
#include <QListWidget>

namespace platform {

namespace {

// Opening a collator costs far more than a comparison, and a sorted insert
// makes several: one is kept for as long as the locale stays the same.
const QCollator& readerCollator() {
    static QCollator collator;
    static QString localeName;
    const QLocale locale = readerLocale();
    if (localeName != locale.bcp47Name() || localeName.isEmpty()) {
        localeName = locale.bcp47Name();
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator;
}

}  // namespace

QLocale readerLocale(const QLocale& system) {
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return system;
}

bool readsBefore(const QString& a, const QString& b) {
    const int order = readerCollator().compare(a, b);
    if (order != 0)
        return order < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool ReaderOrderItem::operator<(const QListWidgetItem& other) const {
    return readsBefore(text(), other.text());
}

void addSorted(QListWidget& list, const QString& text) {
    list.addItem(new ReaderOrderItem(text));
}

void addSorted(QComboBox& combo, const QString& text) {
    int low = 0;
    int high = combo.count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (readsBefore(text, combo.itemText(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    combo.insertItem(low, text);
}

}  // namespace platform
