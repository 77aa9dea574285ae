#pragma once
// Watches the progress dialog of a report being drawn ("dlgReportProgress"):
// a timer of 0 ms runs at every pass of the event loop the dialog makes,
// notes what the dialog shows and, once it has shown page `cancelAt`,
// presses its "取消". Lives for the call it watches.
#include <QApplication>
#include <QObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(int cancelAt = -1) : cancelAt_(cancelAt) { arm(); }

    QStringList labels; // the texts shown, each once
    int lastValue = -1; // the pages drawn when it looked last
    bool cancelled = false;

private:
    void arm() {
        QTimer::singleShot(0, this, [this] { look(); });
    }
    void look() {
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == u"dlgReportProgress" && dialog->isVisible()) {
            const QString label = dialog->labelText();
            if (labels.isEmpty() || labels.last() != label) labels << label;
            lastValue = dialog->value();
            if (cancelAt_ >= 0 && !cancelled && dialog->value() >= cancelAt_) {
                cancelled = true;
                dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
            }
        }
        arm();
    }
    int cancelAt_;
};
