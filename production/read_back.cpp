// Proof that the box holds what it was sent: after a configure, the record
// image its self-test returns is compared with the record sent, field by
// field; a box whose identity differs must not leave the line as it is.
#include "production/config_page.h"

#include "dialog/prompter.h"
#include "ini/gbk.h"
#include "ledger/box_cycle_events.h"

#include <QStringList>

namespace {

// The page's own names of the identity fields, as its labels read.
QString IdentityLabel(const std::string& field)
{
    if (field == "ProductID")
        return QString::fromUtf8("生产序列号");
    if (field == "MacAddr")
        return QString::fromUtf8("MAC地址");
    return QString::fromUtf8("IP地址");
}

QString Shown(const std::string& gbk)
{
    return gbk.empty() ? QString::fromUtf8("(空)") : QString::fromStdString(GbkToUtf8(gbk));
}

QString IdentityWarning(const ReadBack& readBack)
{
    QStringList lines;
    for (const FieldDifference& difference : readBack.differences) {
        if (difference.identity)
            lines << QString::fromUtf8("    %1: 发送 %2, 机顶盒中为 %3")
                         .arg(IdentityLabel(difference.name), Shown(difference.sent), Shown(difference.held));
    }
    return QString::fromUtf8("机顶盒回读的身份信息与发送的不一致!!!\n%1\n该机顶盒不能就此下线, 请重新配置并自检!!!")
        .arg(lines.join(QLatin1Char('\n')));
}

} // namespace

std::optional<ReadBack> CConfigPage::ReadBackOf(ModelFamily family, std::span<const uint8_t> heldWire) const
{
    // A self-test without a configure in this cycle proves nothing new.
    if (!m_sentRecord)
        return std::nullopt;
    return CompareHeldRecord(family, *m_sentRecord, heldWire);
}

void CConfigPage::TellReadBack(const ReadBack& readBack)
{
    ShowReadBackVerdict(readBack);
    if (readBack.Verdict() == ReadBackVerdict::IdentityDiffers)
        AfxMessageBox(IdentityWarning(readBack), MB_ICONSTOP);
}

void CConfigPage::ShowReadBackVerdict(const ReadBack& readBack)
{
    if (m_readBackVerdict == nullptr)
        return;
    switch (readBack.Verdict()) {
    case ReadBackVerdict::Verified:
        m_readBackVerdict->setText(QString::fromUtf8("回读校验: 一致"));
        m_readBackVerdict->setStyleSheet(QStringLiteral("color: green"));
        break;
    case ReadBackVerdict::IdentityDiffers:
        m_readBackVerdict->setText(QString::fromUtf8("回读校验: 身份信息不符!"));
        m_readBackVerdict->setStyleSheet(QStringLiteral("color: red"));
        break;
    case ReadBackVerdict::OtherFieldsDiffer:
        m_readBackVerdict->setText(QString::fromUtf8("回读校验: %1项配置不符").arg(readBack.OtherDifferences()));
        m_readBackVerdict->setStyleSheet(QStringLiteral("color: #b05000"));
        break;
    }
    m_readBackVerdict->show();
}

void CConfigPage::EndReadBack()
{
    m_sentRecord.reset();
    if (m_readBackVerdict != nullptr) {
        m_readBackVerdict->clear();
        m_readBackVerdict->hide();
    }
}
