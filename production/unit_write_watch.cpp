/*
 * Keeps one flag saying whether per-unit writes to the loaded file are failing, so each failure is
 * told once. CheckLoadedFile sets it from a probe when a file loads; Note clears it on a write
 * that changed the file and warns on the first failed write.
 */
#include "production/unit_write_watch.h"

#include "dialog/prompter.h"
#include "production/file_problem_text.h"

#include <QFile>

void UnitWriteWatch::CheckLoadedFile(const char* path)
{
    const int error = ProfileWriteError(path);
    failing_ = error != 0;
    if (!failing_)
        return;
    AfxMessageBox(QString::fromUtf8("配置文件不可写入, 生产中的MAC地址、IP地址和序列号将无法保存到文件中!!!\n%1\n原因: %2\n"
                                    "请修正后重新加载配置文件, 以免下一台机顶盒得到重复的地址或序列号.")
                      .arg(QFile::decodeName(path), FileProblemText(error)));
}

void UnitWriteWatch::Note(ProfileWrite outcome, const char* path)
{
    if (outcome == ProfileWrite::Changed) {
        failing_ = false;
        return;
    }
    // An outcome that only found its value leaves the state unchanged, and a failure during an
    // episode stays silent.
    if (outcome != ProfileWrite::Failed || failing_)
        return;
    failing_ = true;
    AfxMessageBox(QString::fromUtf8("配置文件写入失败, 生产计数值未能保存!!!\n%1\n请检查文件和磁盘后再继续生产, 以免下一台机顶盒得到重复的地址或序列号.")
                      .arg(QFile::decodeName(path)));
}
