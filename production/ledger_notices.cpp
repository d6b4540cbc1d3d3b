/*
 * Builds the operator's texts about the production ledger, both from its state and from duplicate
 * answers and findings. Times in the ledger are ISO text with milliseconds; LocalTime shows them
 * in local time. MatchedValues turns the names of matched fields into labelled values joined by
 * the Chinese enumeration comma. DuplicateQuestion, GuardReachNotice and GuardReachDetail return
 * an empty string when there is nothing to say.
 */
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
    // Reached only for a value outside the listed states; the status line then gets an empty text.
    return QString();
}

QString LedgerTroubleMessage(LedgerState state, const QString& file, const QString& detail)
{
    // Only SharedOnly gets the text that records go straight to the shared ledger; every other
    // state is described as records being lost.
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

namespace {

QString LocalTime(const QString& ledgerTime, const char* format = "yyyy-MM-dd HH:mm:ss")
{
    // A text that does not parse as ISO with milliseconds gives an invalid QDateTime, and the
    // shown time is then empty.
    return QDateTime::fromString(ledgerTime, Qt::ISODateWithMs).toLocalTime().toString(QString::fromLatin1(format));
}

// "序列号 X、MAC地址 Y" for the values matched.
QString MatchedValues(const QStringList& matched, const UnitIdentity& unit)
{
    // Follows the order of matched and skips any field name other than MacAddr, ProductID and
    // IpAddr; for example {"ProductID", "MacAddr"} gives "序列号 X、MAC地址 Y".
    QStringList values;
    for (const QString& field : matched) {
        if (field == QLatin1String("MacAddr"))
            values << QString::fromUtf8("MAC地址 %1").arg(unit.macAddr);
        else if (field == QLatin1String("ProductID"))
            values << QString::fromUtf8("序列号 %1").arg(unit.productId);
        else if (field == QLatin1String("IpAddr"))
            values << QString::fromUtf8("IP地址 %1").arg(unit.ipAddr);
    }
    return values.join(QString::fromUtf8("、"));
}

} // namespace

QString DuplicateQuestion(const DuplicateAnswer& answer)
{
    // No earlier cycle means no duplicate, so no question is asked.
    if (!answer.earlier)
        return QString();
    const LeftCycle& earlier = *answer.earlier;
    QString text = QString::fromUtf8("要配置的 %1 已于 %2 在工位 %3 配置给另一台机顶盒 (连接地址 %4, IP地址 %5), "
                                     "该机顶盒已正常断开或重启.\n")
                       .arg(MatchedValues(earlier.matched, earlier.unit), LocalTime(earlier.configuredAt),
                            earlier.station, earlier.boxAddress, earlier.unit.ipAddr);
    // The extra line appears only when the identity the box read back differs from what was sent
    // to it.
    if (earlier.sent != earlier.unit)
        text += QString::fromUtf8("(该机顶盒回读的身份与发送的不同: 发送 序列号 %1、MAC地址 %2, 机顶盒中为 序列号 %3、MAC地址 %4.)\n")
                    .arg(earlier.sent.productId, earlier.sent.macAddr, earlier.unit.productId, earlier.unit.macAddr);
    // An empty othersKnownUntil means no copy of other stations' records was available at all.
    if (answer.localOnly)
        text += answer.othersKnownUntil.isEmpty()
                    ? QString::fromUtf8("(共享记录库无法访问, 仅查询了本机记录; 其它工位的记录未知.)\n")
                    : QString::fromUtf8("(共享记录库无法访问, 仅查询了本机记录和其它工位截至 %1 的记录副本.)\n")
                          .arg(LocalTime(answer.othersKnownUntil));
    return text + QString::fromUtf8("仍然要配置吗?");
}

QString GuardReachNotice(const DuplicateAnswer& answer)
{
    // When the shared ledger answered, the check saw every station, and both reach texts stay
    // empty.
    if (!answer.localOnly)
        return QString();
    return answer.othersKnownUntil.isEmpty()
               ? QString::fromUtf8("其它工位记录未知")
               : QString::fromUtf8("查重截至 %1").arg(LocalTime(answer.othersKnownUntil, "MM-dd HH:mm"));
}

QString GuardReachDetail(const DuplicateAnswer& answer)
{
    if (!answer.localOnly)
        return QString();
    return answer.othersKnownUntil.isEmpty()
               ? QString::fromUtf8("共享记录库无法访问: 查重只查了本机记录, 其它工位配置过的机顶盒未知.")
               : QString::fromUtf8("共享记录库无法访问: 查重只查了本机记录和其它工位截至 %1 的记录副本, "
                                   "此后其它工位配置的机顶盒未知.")
                     .arg(LocalTime(answer.othersKnownUntil));
}

// The matched values come from the other cycle; own gives the first station line and other the
// second.
QString DuplicateFindingMessage(const DuplicateFinding& finding)
{
    const LeftCycle& own = finding.own;
    const LeftCycle& other = finding.other;
    return QString::fromUtf8("共享记录库中发现重复: %1 已随两台机顶盒出厂!!!\n"
                             "工位 %2 于 %3 配置 (连接地址 %4, 记录编号 %5);\n"
                             "工位 %6 于 %7 配置 (连接地址 %8, 记录编号 %9).\n"
                             "请找出这两台机顶盒, 重新配置其中一台.")
        .arg(MatchedValues(other.matched, other.unit), own.station, LocalTime(own.configuredAt), own.boxAddress,
             own.cycleId, other.station, LocalTime(other.configuredAt), other.boxAddress, other.cycleId);
}
