#pragma once
#include "platform/formbase.h"
#include "ui/pickercall.h"

#include <functional>

class QLineEdit;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

// What every picker window shares: the designed client area of 5535 by 6915
// twips, the buttons commandC "确认[&Q]" and commandT (Return and Escape press
// them), hidden result boxes, a report-view list or tree, and Form_Activate,
// which runs each time the window is shown. A picker with an id box and a
// name box hands back what they hold.
class PickerWindow : public FormBase, public PickSource {
    Q_OBJECT
public:
    QPushButton *commandC = nullptr;
    QPushButton *commandT = nullptr;

    // The key in the id box and the name in the name box; none while the
    // id box is empty.
    std::optional<Pick> picked() const override;

protected:
    // Creates commandC and commandT (cancel caption given) at the designed top.
    void createButtons(int topTwips, const QString &cancelCaption);
    // A hidden text box named name.
    QLineEdit *resultBox(const QString &name, const QString &text = QString());
    // The hidden id and name boxes the pick is handed back through, named
    // after word: Text<word>_id and Text<word>.
    void pickBoxes(const QString &word, QLineEdit *&idBox, QLineEdit *&nameBox);
    // A report-view list (columns added by the window) at the designed place.
    QTreeWidget *reportList(const QString &name, int left, int top, int width, int height);
    // Centred horizontally, 855 twips above the vertical centre of the screen.
    void placeAboveCentre();
    virtual void Form_Activate() {}
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The list as the keyboard and a double click use it: it has the focus
    // when the window shows; the arrow keys move the current row (the first
    // one selects the row that is current without being marked); Return
    // picks the marked current row and accepts; a double click picks its row
    // and accepts. Escape cancels (the window's keys).
    void acceptFromList(QTreeWidget *list, std::function<void(QTreeWidgetItem *)> pick);

    PickerWindow();

private:
    QTreeWidget *keyList_ = nullptr;
    QLineEdit *idBox_ = nullptr;
    QLineEdit *nameBox_ = nullptr;
    std::function<void(QTreeWidgetItem *)> pick_;
};
