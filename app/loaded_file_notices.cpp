#include "app/loaded_file_notices.h"

#include "config/malformed_addresses.h"
#include "dialog/prompter.h"
#include "ini/gbk.h"

#include <QFile>

void TellMalformedAddresses(const char* path, ModelFamily family)
{
    const std::vector<MalformedAddress> malformed = MalformedAddresses(path, family);
    if (malformed.empty())
        return;
    QString lines;
    for (const MalformedAddress& address : malformed)
        lines += QString::fromStdString("\n" + address.key + "=" + GbkToUtf8(address.value));
    AfxMessageBox(QString::fromUtf8("配置文件中以下地址格式有误, 请修正后重新加载配置文件!!!\n%1%2")
                      .arg(QFile::decodeName(path), lines));
}
