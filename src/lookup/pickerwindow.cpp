/*
 * Supplies the frame every picker shares: a fixed-size dialog, the accept and cancel buttons bound
 * to the window's keys, hidden result boxes and a report list. picked() reads the pick back from
 * the boxes that pickBoxes created. acceptFromList makes one list the keyboard target: Return and
 * a double click run the subclass's pick callback and then click commandC. Form_Activate runs on
 * each show the program itself makes, and then the key list takes the focus.
 */
#include "lookup/pickerwindow.h"

#include "platform/dialogkeys.h"
#include "platform/twips.h"
#include "ui/keyedlist.h"
#include "ui/reportlist.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>

PickerWindow::PickerWindow() {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips::toPx(5535), Twips::toPx(6915));
}

void PickerWindow::createButtons(int topTwips, const QString &cancelCaption) {
    commandC = new QPushButton(QStringLiteral("确认[&Q]"), this);
    commandC->setObjectName(QStringLiteral("commandC"));
    commandC->setGeometry(Twips::rect(3090, topTwips, 1170, 375));
    commandT = new QPushButton(cancelCaption, this);
    commandT->setObjectName(QStringLiteral("commandT"));
    commandT->setGeometry(Twips::rect(4245, topTwips, 1170, 375));
    DialogKeys::bind(this, commandC, commandT);
}

QLineEdit *PickerWindow::resultBox(const QString &name, const QString &text) {
    auto *box = new QLineEdit(text, this);
    box->setObjectName(name);
    box->hide();
    return box;
}

void PickerWindow::pickBoxes(const QString &word, QLineEdit *&idBox, QLineEdit *&nameBox) {
    // The caller's pointers and the window's own are set together, so picked() reads the boxes
    // without the subclass's help.
    idBox = idBox_ = resultBox(QStringLiteral("Text") + word + QStringLiteral("_id"));
    nameBox = nameBox_ = resultBox(QStringLiteral("Text") + word);
}

std::optional<Pick> PickerWindow::picked() const {
    // There is no pick when pickBoxes was never called or the id box is empty; an empty name still
    // counts.
    if (!idBox_ || !nameBox_ || idBox_->text().isEmpty()) return std::nullopt;
    const QString key = idBox_->text();
    // The id comes from the key through KeyedList::idOf, while the key and the name are handed
    // back as the boxes hold them.
    return Pick{KeyedList::idOf(key), key, nameBox_->text()};
}

QTreeWidget *PickerWindow::reportList(const QString &name, int left, int top, int width,
                                      int height) {
    QTreeWidget *list = ReportList::create(this, name);
    list->setGeometry(Twips::rect(left, top, width, height));
    return list;
}

void PickerWindow::placeAboveCentre() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect s = screen->geometry();
    // On a 1920 by 1080 screen at 0,0, a 400 by 500 window goes to x 760, and y is 290 less the
    // pixels of 855 twips.
    move(s.x() + s.width() / 2 - width() / 2,
         s.y() + s.height() / 2 - height() / 2 - Twips::toPx(855));
}

void PickerWindow::showEvent(QShowEvent *event) {
    FormBase::showEvent(event);
    // Show events from the window system, such as a restore after minimising, skip Form_Activate
    // and keep the focus where it was.
    if (event->spontaneous()) return;
    Form_Activate();
    // keyList_ stays null until acceptFromList is called, and no list takes the focus then.
    if (keyList_) keyList_->setFocus(Qt::OtherFocusReason);
}

void PickerWindow::acceptFromList(QTreeWidget *list, std::function<void(QTreeWidgetItem *)> pick) {
    keyList_ = list;
    pick_ = std::move(pick);
    // This filter is on the list itself, not on its viewport, because key presses go to the list.
    list->installEventFilter(this);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        pick_(row);
        commandC->click();
    });
}

bool PickerWindow::eventFilter(QObject *watched, QEvent *event) {
    // Any other object or event goes to FormBase's handling.
    if (watched != keyList_ || event->type() != QEvent::KeyPress)
        return FormBase::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // A key with Shift, Ctrl or Alt goes to the list untouched.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QTreeWidgetItem *current = keyList_->currentItem();
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The row the list made current on its own is not marked yet: the
        // first arrow marks it instead of passing over it.
        if (current && !current->isSelected()) {
            current->setSelected(true);
            keyList_->scrollToItem(current);
            // Consuming the arrow keeps the list from moving on past the row it has just marked.
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return accepts in any case; it takes the row only when that row is marked, so otherwise
        // the boxes keep what they held.
        if (current && current->isSelected()) pick_(current);
        commandC->click();
        return true;
    default:
        // Other keys, letters and Escape among them, go on to the list and the window.
        return false;
    }
}
