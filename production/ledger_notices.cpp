#include "production/ledger_notices.h"

#include <QDateTime>
#include <QStringList>

QString LedgerStateNotice(LedgerState state)
{
    switch (state) {
    case LedgerState::Recording: return QString::fromUtf8("生产记录: 正常");
    case LedgerState::Online: return QString::fromUtf8("生产记录: 已连接共享记录库");
    case LedgerState::Offline: return QString::fromUtf8("生产记录: 共享记录库离线, 记录暂存本机, 恢复后自动补传");
    case LedgerState::SharedOnly: return QString::fromUtf8("生产记录: 本机无法保存记录, 记录直接发往共享记录库, 请检查磁盘!");
    case LedgerState::Failed: return QString::fromUtf8("生产记录: 无法保存记录, 请检查磁盘!");
    }
    return QString();
}

QString LedgerTroubleMessage(LedgerState state, const QString& file, const QString& detail)
{
    const QString what = state == LedgerState::SharedOnly
                             ? QString::fromUtf8("本机生产记录库无法保存记录, 记录暂时直接发往共享记录库.")
                             : QString::fromUtf8("生产记录无法保存, 从现在起的记录将丢失!!!");
    return QString::fromUtf8("%1\n记录库: %2\n原因: %3\n"
                             "请检查磁盘空间和该文件及其文件夹的权限; 如文件已损坏, 请将其移走留存, "
                             "重新启动本程序后将新建记录库.")
        .arg(what, file, detail);
}

QString UnrecordedConfigureRefusal(const QString& detail)
{
    return QString::fromUtf8("生产记录无法保存, 按设置不发送配置信息!!!\n原因: %1\n请排除记录故障后再配置.").arg(detail);
}

QString DuplicateQuestion(const DuplicateAnswer& answer)
{
    if (!answer.earlier)
        return QString();
    const EarlierCycle& earlier = *answer.earlier;
    QStringList values;
    for (const QString& field : earlier.matched) {
        if (field == QLatin1String("MacAddr"))
            values << QString::fromUtf8("MAC地址 %1").arg(earlier.unit.macAddr);
        else if (field == QLatin1String("ProductID"))
            values << QString::fromUtf8("序列号 %1").arg(earlier.unit.productId);
        else if (field == QLatin1String("IpAddr"))
            values << QString::fromUtf8("IP地址 %1").arg(earlier.unit.ipAddr);
    }
    const QString when = QDateTime::fromString(earlier.configuredAt, Qt::ISODateWithMs)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text = QString::fromUtf8("要配置的 %1 已于 %2 在工位 %3 配置给另一台机顶盒 (连接地址 %4, IP地址 %5), "
                                     "该机顶盒已正常断开或重启.\n")
                       .arg(values.join(QString::fromUtf8("、")), when, earlier.station, earlier.boxAddress,
                            earlier.unit.ipAddr);
    if (answer.localOnly)
        text += QString::fromUtf8("(共享记录库无法访问, 仅查询了本机记录.)\n");
    return text + QString::fromUtf8("仍然要配置吗?");
}
