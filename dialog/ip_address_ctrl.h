// The IP-address control: four octet fields whose window text is the dotted
// address, "0.0.0.0" while every field is empty.
#pragma once

#include <QFrame>

class QLineEdit;

class CIPAddressCtrl : public QFrame {
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    // The dotted address; empty fields count as 0.
    QString text() const;
    // Shows a dotted text; an empty text (or one without any number) clears the fields.
    void setText(const QString& dotted);
    bool isBlank() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the dot between a field and the next is drawn.
    QRect DotRect(int afterField) const;

    QLineEdit* fields_[4];
};
