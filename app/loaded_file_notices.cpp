/*
 * Two notices shown after a configuration file loads. One lists the file's malformed addresses.
 * The other joins this station to the file's shared use and warns when another station already
 * works from it.
 */
#include "app/loaded_file_notices.h"

#include "config/malformed_addresses.h"
#include "config/stations_on_file.h"
#include "dialog/prompter.h"
#include "ini/gbk.h"

#include <QFile>

void TellMalformedAddresses(const char* path, ModelFamily family)
{
    // An empty list means nothing is shown at all.
    const std::vector<MalformedAddress> malformed = MalformedAddresses(path, family);
    if (malformed.empty())
        return;
    QString lines;
    for (const MalformedAddress& address : malformed)
        lines += QString::fromStdString("\n" + address.key + "=" + GbkToUtf8(address.value));
    AfxMessageBox(QString::fromUtf8("配置文件中以下地址格式有误, 请修正后重新加载配置文件!!!\n%1%2")
                      .arg(QFile::decodeName(path), lines));
}

void JoinStationsOnFile(StationsOnFile& stations, const char* path)
{
    // False from Join means no other station was found on the file, so there is nothing to tell.
    if (!stations.Join(path))
        return;
    AfxMessageBox(QString::fromUtf8("另一个工位也正在使用此配置文件:\n%1\n"
                                    "各工位从文件中依次取用IP地址, 同一地址不会发给两台机顶盒; "
                                    "但工位之间重复的MAC地址和序列号只有共享的生产记录库才能发现, "
                                    "请为各工位设置同一个共享记录库.")
                      .arg(QFile::decodeName(path)));
}
