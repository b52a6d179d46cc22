/*
 * Turns an errno value into message text by putting a short Chinese cause, where one is mapped, in
 * front of the system's own description.
 */
#include "paramfile/file_error_text.h"

#include <QtGlobal>
#include <cerrno>

namespace kt83 {

namespace {

QString chineseText(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("磁盘空间不足");
        case EROFS:
            return QStringLiteral("磁盘为只读");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有权限");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("路径不存在");
        case EISDIR:
            return QStringLiteral("这是一个文件夹");
        case EFBIG:
            return QStringLiteral("文件过大");
        case ENAMETOOLONG:
            return QStringLiteral("文件名过长");
        case EIO:
            return QStringLiteral("磁盘读写出错");
        default:
            // The null string makes the two-argument overload leave out the brackets and return
            // the system's text alone.
            return QString();
    }
}

}  // namespace

QString FileErrorText(const QString& what, int errorNumber) {
    QString system = qt_error_string(errorNumber);
    if (what.isEmpty()) return system;
    // Passing both strings to one arg call keeps a "%2" inside the first from being taken as a
    // place marker.
    return QStringLiteral("%1 [%2]").arg(what, system);
}

QString FileErrorText(int errorNumber) { return FileErrorText(chineseText(errorNumber), errorNumber); }

}  // namespace kt83
