// The baseline of the start-up benchmark: a Qt Widgets hello-world, one window
// with one Chinese label (the login window's texts are Chinese too, so both
// pay for finding a font with Chinese glyphs). Writes "shown hello" to the
// standard output once the window is exposed and painted, the same way the
// client's start-up probe reports its login window. Two arguments, a width and
// a height, give the window another size (the start-up benchmark's run at the
// size of the client's main window).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {
class ShownProbe : public QObject {
public:
    explicit ShownProbe(QWidget *widget) : widget_(widget) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Expose || done_) return false;
        if (watched != widget_->windowHandle()) return false;
        done_ = true;
        QTimer::singleShot(0, this, [] {
            std::printf("shown hello\n");
            std::fflush(stdout);
        });
        return false;
    }

private:
    QWidget *widget_;
    bool done_ = false;
};
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("你好，世界"));
    const QStringList args = QApplication::arguments();
    if (args.size() == 3)
        label.resize(args.at(1).toInt(), args.at(2).toInt());
    else
        label.resize(460, 320);
    ShownProbe probe(&label);
    app.installEventFilter(&probe);
    label.show();
    return QApplication::exec();
}
