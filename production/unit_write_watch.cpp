#include "production/unit_write_watch.h"

#include "dialog/prompter.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

QString ReasonOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QString::fromUtf8("当前用户没有写入该文件或其所在文件夹的权限");
    case EROFS: return QString::fromUtf8("文件所在的文件系统是只读的");
    case ENOENT: return QString::fromUtf8("文件所在的文件夹不存在");
    case ELOOP:
        return QString::fromUtf8("文件名是不能跟随的符号链接: 链接成环, 或是他人在公共文件夹(如 /tmp)中建立的链接");
    case ENOLCK:
        return QString::fromUtf8("文件旁的锁文件(.文件名.lock)不是当前用户或文件所有者的普通文件, 可能是他人放置的; "
                                 "请删除该锁文件");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

void UnitWriteWatch::CheckLoadedFile(const char* path)
{
    const int error = ProfileWriteError(path);
    failing_ = error != 0;
    if (!failing_)
        return;
    AfxMessageBox(QString::fromUtf8("配置文件不可写入, 生产中的MAC地址、IP地址和序列号将无法保存到文件中!!!\n%1\n原因: %2\n"
                                    "请修正后重新加载配置文件, 以免下一台机顶盒得到重复的地址或序列号.")
                      .arg(QFile::decodeName(path), ReasonOf(error)));
}

void UnitWriteWatch::Note(ProfileWrite outcome, const char* path)
{
    if (outcome == ProfileWrite::Changed) {
        failing_ = false;
        return;
    }
    if (outcome != ProfileWrite::Failed || failing_)
        return;
    failing_ = true;
    AfxMessageBox(QString::fromUtf8("配置文件写入失败, 生产计数值未能保存!!!\n%1\n请检查文件和磁盘后再继续生产, 以免下一台机顶盒得到重复的地址或序列号.")
                      .arg(QFile::decodeName(path)));
}
