#pragma once
#include "platform/formbase.h"

class QLabel;

// The splash window, shown at start and as the about window.
class frmSplash : public FormBase {
    Q_OBJECT
public:
    frmSplash();
    void Form_Load() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *Label1, *lblProductName, *lblVersion, *lblPlatform, *lblCompany, *lblWarning,
        *LabelZhce;
};
