#pragma once
#include "formbase.h"

class QLineEdit;
class QPushButton;
class QShowEvent;
class QTreeWidget;

// What every picker window shares: the designed client area of 5535 by 6915
// twips, the buttons commandC "确认[&Q]" and commandT (Return and Escape press
// them), hidden result boxes, a report-view list or tree, and Form_Activate,
// which runs each time the window is shown.
class PickerWindow : public FormBase {
    Q_OBJECT
public:
    QPushButton *commandC = nullptr;
    QPushButton *commandT = nullptr;

protected:
    // Creates commandC and commandT (cancel caption given) at the designed top.
    void createButtons(int topTwips, const QString &cancelCaption);
    // A hidden text box named name.
    QLineEdit *resultBox(const QString &name, const QString &text = QString());
    // A report-view list (columns added by the window) at the designed place.
    QTreeWidget *reportList(const QString &name, int left, int top, int width, int height);
    // Centred horizontally, 855 twips above the vertical centre of the screen.
    void placeAboveCentre();
    virtual void Form_Activate() {}
    void showEvent(QShowEvent *event) override;

    PickerWindow();
};
