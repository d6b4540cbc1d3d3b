/*
 * Tells the operator that the production counters could not be saved to the named configuration
 * file, with the name decoded from the local encoding.
 */
#include "production/counter_failure.h"

#include "platform/prompter.h"

#include <QFile>

void ReportCounterWriteFailure(const char* cfgFile)
{
    AfxMessageBox(QString::fromUtf8("配置文件写入失败, 生产计数值未能保存!!!\n%1\n请检查文件和磁盘后再继续生产, 以免下一台机顶盒得到重复的地址或序列号.")
                      .arg(QFile::decodeName(cfgFile)));
}
