#include "dialog/ip_address_ctrl.h"

#include <QEvent>
#include <QValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

// Moves on to the next field when the operator types '.'.
class OctetEdit : public QLineEdit {
public:
    OctetEdit(QWidget* parent, std::function<void()> onDot) : QLineEdit(parent), onDot_(std::move(onDot)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->text() == QLatin1String(".")) {
            onDot_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> onDot_;
};

// 0 to 255 and nothing else: a keystroke that would make more is refused.
// (QIntValidator lets "300" stand as an intermediate value.)
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 3)
            return Invalid;
        for (const QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        return input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

} // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QFrame(parent), fields_{}
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    for (int i = 0; i < 4; ++i) {
        fields_[i] = new OctetEdit(this, [this, i] {
            if (i < 3) {
                fields_[i + 1]->setFocus();
                fields_[i + 1]->selectAll();
            }
        });
        fields_[i]->setFrame(false);
        fields_[i]->setAlignment(Qt::AlignCenter);
        fields_[i]->setMaxLength(3);
        fields_[i]->setValidator(new OctetValidator(fields_[i]));
    }
    setFocusProxy(fields_[0]);
}

QString CIPAddressCtrl::text() const
{
    QStringList parts;
    for (const QLineEdit* field : fields_)
        parts << QString::number(field->text().toInt());
    return parts.join(QLatin1Char('.'));
}

void CIPAddressCtrl::setText(const QString& dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        fields_[i]->setText(ok && value >= 0 && value <= 255 ? QString::number(value) : QString());
    }
}

bool CIPAddressCtrl::isBlank() const
{
    for (const QLineEdit* field : fields_)
        if (!field->text().isEmpty())
            return false;
    return true;
}

QRect CIPAddressCtrl::DotRect(int afterField) const
{
    const QRect field = fields_[afterField]->geometry();
    return {field.right() + 1, field.top(), fields_[afterField + 1]->x() - field.right() - 1, field.height()};
}

void CIPAddressCtrl::resizeEvent(QResizeEvent* event)
{
    // Four equal fields with a dot between each two, a little in from the frame.
    const QRect inside = contentsRect().adjusted(2, 1, -2, -1);
    const int dot = fontMetrics().horizontalAdvance(QLatin1Char('.'));
    const int field = std::max(0, (inside.width() - 3 * dot) / 4);
    for (int i = 0; i < 4; ++i)
        fields_[i]->setGeometry(inside.x() + i * (field + dot), inside.y(), field, inside.height());
    QFrame::resizeEvent(event);
}

void CIPAddressCtrl::paintEvent(QPaintEvent* event)
{
    // The dots are painted, not widgets of their own: three labels a control
    // would cost the window's start-up more than anything they do.
    QFrame::paintEvent(event);
    QPainter painter(this);
    for (int i = 0; i < 3; ++i)
        style()->drawItemText(&painter, DotRect(i), Qt::AlignCenter, palette(), isEnabled(),
                              QStringLiteral("."), QPalette::WindowText);
}

void CIPAddressCtrl::changeEvent(QEvent* event)
{
    // A disabled control greys its background as an edit does.
    if (event->type() == QEvent::EnabledChange)
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
    QFrame::changeEvent(event);
}
