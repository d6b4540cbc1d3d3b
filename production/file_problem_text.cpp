/*
 * Turns an errno value from a failed write of a station file into a message the operator can act
 * on: EACCES and EPERM share one text, and any value not listed falls back to the system's
 * strerror text, decoded from the local encoding.
 */
#include "production/file_problem_text.h"

#include <cerrno>
#include <cstring>

QString FileProblemText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QString::fromUtf8("当前用户没有写入该文件或其所在文件夹的权限");
    case EROFS: return QString::fromUtf8("文件所在的文件系统是只读的");
    case ENOENT: return QString::fromUtf8("文件所在的文件夹不存在");
    case EISDIR: return QString::fromUtf8("该名称已是一个文件夹");
    case EINVAL: return QString::fromUtf8("该名称已是管道或设备, 不是普通文件");
    case ELOOP:
        return QString::fromUtf8("文件名是不能跟随的符号链接: 链接成环, 或是其他用户建立的链接");
    case ENOLCK:
        return QString::fromUtf8("文件旁的锁文件(.文件名.lock)不是能写该文件的用户的普通文件, 可能是他人放置的; "
                                 "请删除该锁文件");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}
