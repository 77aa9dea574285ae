#pragma once
#include "app/calculatorengine.h"
#include "platform/formbase.h"

class QLabel;
class QPushButton;

// The calculator "计算器": four functions and percent on the text of its
// display. The arithmetic lives in CalculatorEngine.
class Calculator : public FormBase {
    Q_OBJECT
public:
    Calculator();
    void Form_Load() override;

    QLabel *Readout;
    QPushButton *Number[10];
    QPushButton *Operator[5]; // "/", "+", "X", "-", "="
    QPushButton *Decimal, *Percent, *Cancel, *CancelEntry;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Number_Click(int index);
    void Decimal_Click();
    void Operator_Click(int index);
    void Percent_Click();
    void Cancel_Click();
    void CancelEntry_Click();
    void placeOnScreen();
    void showReadout();

    CalculatorEngine engine_;
    bool placed_ = false; // placed again once the frame's size is known
};
