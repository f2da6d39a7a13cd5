// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace platform {

QString systemErrorText(int errnum) {
    switch (errnum) {
        case EACCES:
        case EPERM:
            return QStringLiteral("no hay permiso");
        case ENOENT:
            return QStringLiteral("no existe");
        case ENOTDIR:
            return QStringLiteral("una parte de la ruta no es una carpeta");
        case EISDIR:
            return QStringLiteral("es una carpeta");
        case ENOSPC:
            return QStringLiteral("no queda espacio en el disco");
        case EDQUOT:
            return QStringLiteral("se ha agotado la cuota de disco de la cuenta");
        case EROFS:
            return QStringLiteral("el sistema de archivos es de solo lectura");
        case ELOOP:
            return QStringLiteral("hay demasiados enlaces simbólicos en la ruta");
        case ENAMETOOLONG:
            return QStringLiteral("el nombre es demasiado largo");
        case EBUSY:
            return QStringLiteral("el dispositivo está ocupado");
        case EEXIST:
            return QStringLiteral("ya existe");
        case EIO:
            return QStringLiteral("error de entrada o salida del dispositivo");
        case ENXIO:
        case ENODEV:
            return QStringLiteral("el dispositivo no existe o no está conectado");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("hay demasiados archivos abiertos");
        case ENOMEM:
            return QStringLiteral("no queda memoria");
        case EAGAIN:
            return QStringLiteral("el recurso no está disponible en este momento");
        case EINVAL:
            return QStringLiteral("argumento no válido");
        case ETXTBSY:
            return QStringLiteral("el archivo está en uso");
        case EFBIG:
            return QStringLiteral("el archivo es demasiado grande");
        case EINTR:
            return QStringLiteral("la operación fue interrumpida");
        case ENOTTY:
            return QStringLiteral("no es un terminal ni un puerto serie");
        default:
            return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

QString fileErrorText(const QFileDevice& file, int errnum) {
    if (errnum != 0) {
        return systemErrorText(errnum);
    }
    switch (file.error()) {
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

}  // namespace platform
