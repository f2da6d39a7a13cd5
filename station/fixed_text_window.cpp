// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/fixed_text_window.h"

#include "platform/widgets/accessibility.h"

#include <QFile>
#include <QFont>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QWidget>

static void initTextResources() {
    Q_INIT_RESOURCE(station_texts);
}

namespace station {

QString fixedText(const QString& name) {
    static const bool loaded = (initTextResources(), true);
    Q_UNUSED(loaded);
    QFile file(QStringLiteral(":/textos/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QPlainTextEdit* buildFixedTextWindow(QWidget* window, const QString& caption, QSize client,
                                     const QString& boxName, QRect place, const QFont& font,
                                     const QString& text) {
    platform::installAccessibility();
    window->setWindowTitle(caption);
    window->setFixedSize(client);
    auto* box = new QPlainTextEdit(window);
    box->setObjectName(boxName);
    // No label heads the box: a screen reader names it by its window.
    box->setAccessibleName(caption);
    box->setGeometry(place);
    box->setFont(font);
    // Read-only still lets the user scroll, select and copy.
    box->setReadOnly(true);
    box->setTabStopDistance(box->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
    // The document keeps paragraphs; the CR of each CR LF would show as a glyph.
    // The last line keeps its line end, as every other line does.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(shown);
    // Qt's own interface for the box edits it whatever its read-only flag:
    // this one only reads, so no client of the accessibility bus changes it.
    platform::keepTextReadable(*box);
    // Escape closes it, as users expect of such a window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return box;
}

}  // namespace station
