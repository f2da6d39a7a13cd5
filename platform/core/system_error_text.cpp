// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/system_error_text.h"

#include <pwd.h>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Puts system failures into words for the user. An errno is looked up in a table of Spanish
// phrases, with the C library's text for a number not listed. For a file, the errno decides when
// there is one, and otherwise Qt's error category does. Account names are a separate lookup, by
// uid.
struct ErrorText {
    int errnum;
    const char* text;
};

// The causes a message meets, in the words of the programs.
constexpr ErrorText kTexts[] = {
    {EACCES, "no hay permiso"},
    {EPERM, "no hay permiso"},
    {ENOENT, "no existe"},
    {ENOTDIR, "una parte de la ruta no es una carpeta"},
    {EISDIR, "es una carpeta"},
    {ENOSPC, "no queda espacio en el disco"},
    {EDQUOT, "se ha agotado la cuota de disco de la cuenta"},
    {EROFS, "el sistema de archivos es de solo lectura"},
    {ELOOP, "hay demasiados enlaces simbólicos en la ruta"},
    {ENAMETOOLONG, "el nombre es demasiado largo"},
    {EBUSY, "el dispositivo está ocupado"},
    {EEXIST, "ya existe"},
    {EIO, "error de entrada o salida del dispositivo"},
    {ENXIO, "el dispositivo no existe o no está conectado"},
    {ENODEV, "el dispositivo no existe o no está conectado"},
    {EMFILE, "hay demasiados archivos abiertos"},
    {ENFILE, "hay demasiados archivos abiertos"},
    {ENOMEM, "no queda memoria"},
    {EAGAIN, "el recurso no está disponible en este momento"},
    {EINVAL, "argumento no válido"},
    {ETXTBSY, "el archivo está en uso"},
    {EFBIG, "el archivo es demasiado grande"},
    {EINTR, "la operación fue interrumpida"},
    {ENOTTY, "no es un terminal ni un puerto serie"},
    {EMLINK, "el archivo tiene demasiados enlaces"},
    {EOPNOTSUPP, "el sistema de archivos no permite esta operación"},
    {EXDEV, "las dos rutas están en sistemas de archivos distintos"},
};

}  // namespace

QString systemErrorText(int errnum) {
    for (const ErrorText& known : kTexts) {
        if (known.errnum == errnum) {
            return QString::fromUtf8(known.text);
        }
    }
    // strerror answers in the locale's encoding, unlike the table's UTF-8, hence the different
    // conversion.
    return QString::fromLocal8Bit(std::strerror(errnum));
}

QString fileErrorText(const QFileDevice& file, int errnum) {
    // The errno comes from the caller because later calls may overwrite the global one; 0 means
    // that none was kept.
    if (errnum != 0) {
        return systemErrorText(errnum);
    }
    switch (file.error()) {
        // These categories are coarser than an errno: ResourceError, for one, cannot tell a lack
        // of space from a lack of memory, so its text names both.
        case QFileDevice::PermissionsError:
            return systemErrorText(EACCES);
        case QFileDevice::ResourceError:
            return QStringLiteral("faltan recursos del sistema (espacio o memoria)");
        case QFileDevice::ReadError:
            return QStringLiteral("error de lectura");
        case QFileDevice::WriteError:
            return QStringLiteral("error de escritura");
        case QFileDevice::OpenError:
            return QStringLiteral("no se puede abrir");
        default:
            return file.errorString();
    }
}

QString accountName(uint uid) {
    // getpwuid returns null when there is no entry or the lookup fails, and the number then stands
    // in: uid 1234 gives "1234". Its result may lie in static storage that a later call
    // overwrites, so the name is copied into a QString at once.
    const passwd* entry = ::getpwuid(uid_t(uid));
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

}  // namespace platform
