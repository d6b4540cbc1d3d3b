#include "dialog/ip_address_ctrl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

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
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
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
        layout->addWidget(fields_[i], 1);
        if (i < 3)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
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

void CIPAddressCtrl::changeEvent(QEvent* event)
{
    // A disabled control greys its background as an edit does.
    if (event->type() == QEvent::EnabledChange)
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
    QFrame::changeEvent(event);
}
