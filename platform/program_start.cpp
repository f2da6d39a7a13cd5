#include "program_start.h"

#include <QApplication>
#include <QFont>

namespace platform {

void setUpApplication(const QString& name) {
    QApplication::setApplicationName(name);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
}

}  // namespace platform
