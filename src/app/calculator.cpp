/*
 * Shows a four-function calculator whose buttons and keys forward to engine_, which holds all
 * arithmetic and entry state. After every engine call the readout label is refilled from the
 * engine's readout text. The window itself keeps the keyboard focus, warns when an operator
 * reports division by zero or an out-of-range result, and centres itself on the primary screen on
 * its first show, on each load and after "C".
 */
#include "app/calculator.h"

#include "platform/msgbox.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
// Serves both as the window title and as the caption of the warning boxes.
const QString kCaption = QStringLiteral("计算器");

// Positions are in twips and every button is 480 twips high. TabFocus means a mouse click does not
// take the focus from the window, so later key presses still reach keyPressEvent.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, int left,
                        int top, int width = 480) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(Twips::rect(left, top, width, 480));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}
} // namespace

Calculator::Calculator() {
    setWindowTitle(kCaption);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(Twips::toPx(3270), Twips::toPx(2970));

    Readout = new QLabel(this);
    Readout->setObjectName(QStringLiteral("Readout"));
    Readout->setGeometry(Twips::rect(120, 105, 3000, 375));
    Readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Readout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Readout->setAutoFillBackground(true);
    QPalette pal = Readout->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    Readout->setPalette(pal);
    QFont f = Readout->font();
    f.setPointSize(f.pointSize() + 2);
    Readout->setFont(f);

    // Digit buttons: index = digit; columns at 120, 720, 1320 twips.
    const int columns[] = {120, 720, 1320};
    // Rows run from the bottom up, keypad style: digit 5 takes column (5-1)%3=1 at 720 twips and
    // row (5-1)/3=1 at 1200 twips.
    const int rows[] = {1800, 1200, 600}; // 1-3, 4-6, 7-9
    // At 1080 twips wide, zero spans from 120 to 1200 twips, the width of the first two digit
    // columns.
    Number[0] = makeButton(this, QStringLiteral("Number_0"), QStringLiteral("0"), 120, 2400, 1080);
    for (int d = 1; d <= 9; ++d)
        Number[d] = makeButton(this, QStringLiteral("Number_%1").arg(d), QString::number(d),
                               columns[(d - 1) % 3], rows[(d - 1) / 3]);

    struct OperatorPlace {
        const char *caption;
        int left, top;
    };
    // The index order matters: keyPressEvent picks Operator[0] to [4] as / + X - =, and
    // Operator_Click sends each caption's first character to the engine.
    const OperatorPlace ops[] = {{"/", 2640, 1800},
                                 {"+", 2040, 1200},
                                 {"X", 2040, 1800},
                                 {"-", 2640, 1200},
                                 {"=", 2040, 2400}};
    for (int i = 0; i < 5; ++i)
        Operator[i] = makeButton(this, QStringLiteral("Operator_%1").arg(i),
                                 QString::fromLatin1(ops[i].caption), ops[i].left, ops[i].top);

    Cancel = makeButton(this, QStringLiteral("Cancel"), QStringLiteral("C"), 2040, 600);
    CancelEntry = makeButton(this, QStringLiteral("CancelEntry"), QStringLiteral("CE"), 2640, 600);
    Decimal = makeButton(this, QStringLiteral("Decimal"), QStringLiteral("."), 1320, 2400);
    Percent = makeButton(this, QStringLiteral("Percent"), QStringLiteral("%"), 2640, 2400);

    // Each lambda captures its own index, so one slot serves all ten digit buttons.
    for (int d = 0; d <= 9; ++d)
        connect(Number[d], &QPushButton::clicked, this, [this, d] { Number_Click(d); });
    for (int i = 0; i < 5; ++i)
        connect(Operator[i], &QPushButton::clicked, this, [this, i] { Operator_Click(i); });
    connect(Decimal, &QPushButton::clicked, this, &Calculator::Decimal_Click);
    connect(Percent, &QPushButton::clicked, this, &Calculator::Percent_Click);
    connect(Cancel, &QPushButton::clicked, this, &Calculator::Cancel_Click);
    connect(CancelEntry, &QPushButton::clicked, this, &Calculator::CancelEntry_Click);
}

// The keyboard presses the buttons: digits, the decimal separator ("." or
// ","), + - * x / and %, Return or "=" for "=", Escape for "C", Delete for
// "CE"; Backspace takes back the last typed digit.
void Calculator::keyPressEvent(QKeyEvent *event) {
    // Shift and the keypad flag are ignored so that shifted symbols such as + * % and keypad keys
    // still match; with Ctrl, Alt or another modifier the key goes to the base class.
    const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier) {
        FormBase::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    QPushButton *button = nullptr;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        button = Number[key - Qt::Key_0];
    else if (key == Qt::Key_Period || key == Qt::Key_Comma)
        button = Decimal;
    else if (key == Qt::Key_Slash)
        button = Operator[0];
    else if (key == Qt::Key_Plus)
        button = Operator[1];
    else if (key == Qt::Key_Asterisk || key == Qt::Key_X || key == Qt::Key_multiply)
        button = Operator[2];
    else if (key == Qt::Key_Minus)
        button = Operator[3];
    else if (key == Qt::Key_Equal || key == Qt::Key_Return || key == Qt::Key_Enter)
        button = Operator[4];
    else if (key == Qt::Key_Percent)
        button = Percent;
    else if (key == Qt::Key_Escape)
        button = Cancel;
    else if (key == Qt::Key_Delete)
        button = CancelEntry;
    // click() runs the same slot as a mouse press, so a key and a button behave alike.
    if (button) {
        button->click();
        return;
    }
    // Backspace has no button, so it goes straight to the engine.
    if (key == Qt::Key_Backspace) {
        engine_.Backspace();
        showReadout();
        return;
    }
    FormBase::keyPressEvent(event);
}

// Each load resets the engine and shows its cleared readout.
void Calculator::Form_Load() {
    placeOnScreen();
    engine_.Cancel();
    showReadout();
}

// Centred on the screen, 855 twips above the middle.
void Calculator::placeOnScreen() {
    // Without a primary screen the window stays where it is.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize outer = frame()->frameGeometry().size();
    // Centres the outer frame, title bar included, then lifts it by the pixel equivalent of 855
    // twips.
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2 - Twips::toPx(855));
}

void Calculator::showEvent(QShowEvent *event) {
    FormBase::showEvent(event);
    // placed_ confines this placement to the first show.
    if (!placed_) placeOnScreen();
    placed_ = true;
    // The keys go to the window itself, whichever button was pressed last.
    setFocus(Qt::OtherFocusReason);
}

void Calculator::showReadout() {
    Readout->setText(engine_.readout());
}

void Calculator::Number_Click(int index) {
    engine_.Number(index);
    showReadout();
}

void Calculator::Decimal_Click() {
    engine_.Decimal();
    showReadout();
}

void Calculator::Operator_Click(int index) {
    const CalculatorEngine::Outcome outcome = engine_.Operator(Operator[index]->text().at(0));
    // The readout is refreshed after a warning too, showing whatever state the engine kept.
    if (outcome == CalculatorEngine::Outcome::DivisionByZero)
        MsgBox::show(QStringLiteral("除数不能为零"), QMessageBox::Ok, kCaption,
                     QMessageBox::Warning);
    else if (outcome == CalculatorEngine::Outcome::OutOfRange)
        MsgBox::show(QStringLiteral("结果超出范围"), QMessageBox::Ok, kCaption,
                     QMessageBox::Warning);
    showReadout();
}

void Calculator::Percent_Click() {
    engine_.Percent();
    showReadout();
}

void Calculator::Cancel_Click() {
    engine_.Cancel();
    showReadout();
    // "C" also moves the window back to its centred place.
    placeOnScreen();
}

void Calculator::CancelEntry_Click() {
    engine_.CancelEntry();
    showReadout();
}
