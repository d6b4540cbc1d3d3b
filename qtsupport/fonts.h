// The templates name the fonts of the desktop the station was designed on;
// here they map to the installed CJK font so Chinese and Latin text match.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

void InstallFontSubstitutes();

// The family itself when it is installed, else its first installed
// substitute, else the family unchanged (fontconfig's fallback then decides).
QString InstalledFamilyFor(const QString& family);

// While it lives, a font set on the window names an installed family: a
// template's font is set before its controls exist, and a family that is not
// installed would cost every control's first text a fallback search.
class InstalledFamilyWhileBuilding : public QObject {
public:
    explicit InstalledFamilyWhileBuilding(QWidget* window);
    ~InstalledFamilyWhileBuilding() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};
