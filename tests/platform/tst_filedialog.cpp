// The program's file dialog: where it opens, and that everything it shows is
// Chinese, whatever the system's locale. The real dialog is answered from a
// timer while it is up.
#include "modalanswer.h"
#include "platform/filedialogs.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {
// Points the user's pictures folder at path, as the desktop's folder
// settings do.
void setPicturesFolder(const QString &path) {
    // Writes user-dirs.dirs into the generic config location, the file QStandardPaths reads for
    // the pictures folder on XDG desktops. Truncate replaces the line written by any earlier call,
    // so the latest path wins.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_PICTURES_DIR=\"" + path.toUtf8() + "\"\n");
}

// Reads the display text of one cell under root.
QString displayed(const QAbstractItemModel *model, const QModelIndex &root, int row, int column) {
    return model->index(row, column, root).data().toString();
}
} // namespace

class TestFileDialog : public QObject {
    Q_OBJECT
    QTemporaryDir pictures_;
    QTemporaryDir other_;

private slots:
    void initTestCase() {
        TestEnv::init();
        QVERIFY(pictures_.isValid() && other_.isValid());
    }
    // Points the pictures folder back at pictures_, because a startFolder row may have redirected
    // it.
    void init() {
        TestEnv::resetState();
        setPicturesFolder(pictures_.path());
    }
    // Drops any handler that went unanswered and turns scripting back on, since the real-dialog
    // tests switch it off.
    void cleanup() {
        ModalAnswer::cancelAll();
        FileDialogs::setScripted(true);
    }

    // A folder given opens as it is; without one (or a missing one) the
    // pictures folder for pictures, else home; never the working folder.
    void startFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("picturesExist");
        QTest::addColumn<QString>("expected");
        const QString jpg = QStringLiteral("Access (*.jpg)");
        const QString mdb = QStringLiteral("Access (*.mdb *.MDB)");
        QTest::newRow("folder given") << other_.path() << jpg << true << other_.path();
        QTest::newRow("picture, none given") << QString() << jpg << true << pictures_.path();
        // An upper-case PNG and a lower-case gif in the filter still count as pictures. A given
        // folder that does not exist falls back just as if none were given.
        QTest::newRow("picture, folder missing")
            << other_.filePath("gone") << QStringLiteral("图片 (*.PNG *.gif)") << true
            << pictures_.path();
        QTest::newRow("picture, no pictures folder")
            << QString() << jpg << false << QDir::homePath();
        // A database filter starts in home even though the pictures folder exists.
        QTest::newRow("database, none given") << QString() << mdb << true << QDir::homePath();
    }
    void startFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, filter);
        QFETCH(bool, picturesExist);
        QFETCH(QString, expected);
        // A path that is never created leaves the desktop with no pictures folder.
        if (!picturesExist) setPicturesFolder(other_.filePath("no-pictures-here"));
        FileDialogs::getOpenFileName(nullptr, QStringLiteral("选择图片"), folder, QString(),
                                     filter);
        // FileDialogs::log() records the folder each call starts in, and the last entry belongs to
        // this call.
        QCOMPARE(FileDialogs::log().last().folder, expected);
        QVERIFY(FileDialogs::log().last().folder != QDir::currentPath());
    }

    // The real dialog opens in the pictures folder, and its labels, buttons
    // and file list columns are Chinese.
    void realDialogIsChinese() {
        // One folder and one five-byte file give the list exactly the two rows the handler waits
        // for.
        QDir(pictures_.path()).mkpath(QStringLiteral("相册"));
        QFile file(pictures_.filePath(QStringLiteral("member.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("12345");
        file.close();

        // With scripting off, a real QFileDialog opens. The handler registered below runs while it
        // is up, and its reject() makes the call return an empty name.
        FileDialogs::setScripted(false);
        QString directory;
        QStringList texts, folderRow, fileRow, headers;
        bool answered = false, listed = false;
        ModalAnswer::when(
            QStringLiteral("dlgFindDB"),
            [&](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                directory = dialog->directory().absolutePath();
                for (const QLabel *l : dialog->findChildren<QLabel *>())
                    if (l->isVisibleTo(dialog)) texts << l->text();
                for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                    if (b->isVisibleTo(dialog)) texts << b->text();
                auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
                const QAbstractItemModel *model = tree->model();
                const QModelIndex root = tree->rootIndex();
                // The file list fills in the background, so the handler waits up to five seconds
                // for both rows. listed records whether they came before the cells are read.
                listed = QTest::qWaitFor([&] { return model->rowCount(root) == 2; }, 5000);
                for (int row = 0; row < model->rowCount(root); ++row) {
                    QStringList cells;
                    for (int column = 0; column < 4; ++column)
                        cells << displayed(model, root, row, column);
                    (cells.first() == QStringLiteral("相册") ? folderRow : fileRow) = cells;
                }
                for (int column = 0; column < 4; ++column)
                    headers << model->headerData(column, Qt::Horizontal).toString();
                dialog->reject();
            },
            &answered);
        const QString chosen =
            FileDialogs::getOpenFileName(nullptr, QStringLiteral("选择图片"), QString(), QString(),
                                         QStringLiteral("Access (*.jpg)"));
        QVERIFY(answered);
        QVERIFY(listed);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(directory, QDir(pictures_.path()).absolutePath());
        // Any Latin letter in a visible label or button text fails the test, and the failure names
        // that text.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        for (const QString &t : std::as_const(texts))
            QVERIFY2(!t.contains(latin), qPrintable(t));
        QCOMPARE(headers, (QStringList{"名称", "大小", "类型", "修改日期"}));
        QCOMPARE(folderRow.value(2), QStringLiteral("文件夹"));
        QCOMPARE(fileRow.value(0), QStringLiteral("member.jpg"));
        // Five bytes is below a kilobyte, so the size shows as whole bytes.
        QCOMPARE(fileRow.value(1), QStringLiteral("5 字节"));
        QCOMPARE(fileRow.value(2), QStringLiteral("JPG 文件"));
        QVERIFY2(!fileRow.value(3).contains(latin), qPrintable(fileRow.value(3)));
    }

    // The file list's columns show their whole texts at the dialog's size,
    // in a Chinese locale too (its dates are wider than Qt's sample), and
    // none of them lies beyond the list's right edge.
    void columnsShowWholeTexts_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China);
        QTest::newRow("system") << QLocale::system();
    }
    void columnsShowWholeTexts() {
        QFETCH(QLocale, locale);
        // The previous default locale is kept here and restored once the dialog returns.
        const QLocale before;
        QLocale::setDefault(locale);
        QDir(pictures_.path()).mkpath(QStringLiteral("相册"));
        QFile file(pictures_.filePath(QStringLiteral("member.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1536 × 1024 + 100 bytes is just over one and a half mebibytes, so the size cell holds a
        // longer text than a plain byte count.
        file.write(QByteArray(1536 * 1024 + 100, 'x'));
        // The widest date of a year: two-digit month, day and hour.
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58)),
                                 QFileDevice::FileModificationTime));
        file.close();

        FileDialogs::setScripted(false);
        QStringList faults;
        bool answered = false, listed = false;
        ModalAnswer::when(
            QStringLiteral("dlgFindDB"),
            [&](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
                const QModelIndex root = tree->rootIndex();
                listed = QTest::qWaitFor([&] { return tree->model()->rowCount(root) == 2; }, 5000);
                // Lets layout work that the arriving rows triggered finish before any width is
                // measured.
                QCoreApplication::processEvents();
                const QHeaderView *header = tree->header();
                // A cell's text and the margins the style draws on both sides.
                const int margins =
                    2 *
                    (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
                // Only the size, type and date columns are checked. Each cell's text width plus
                // margins must fit its section; for example, a focus margin of 2 gives margins =
                // 6, so a 60-pixel text needs a 66-pixel section. Each section must also end
                // within the viewport.
                for (int column = 1; column < 4; ++column) {
                    for (int row = 0; row < tree->model()->rowCount(root); ++row) {
                        const QString text = displayed(tree->model(), root, row, column);
                        const int needed = tree->fontMetrics().horizontalAdvance(text) + margins;
                        if (header->sectionSize(column) < needed)
                            faults << QStringLiteral("column %1: %2 for %3 (%4)")
                                          .arg(column)
                                          .arg(header->sectionSize(column))
                                          .arg(needed)
                                          .arg(text);
                    }
                    const int right = header->sectionPosition(column) + header->sectionSize(column);
                    if (right > tree->viewport()->width())
                        faults << QStringLiteral("column %1 ends at %2 of %3")
                                      .arg(column)
                                      .arg(right)
                                      .arg(tree->viewport()->width());
                }
                dialog->reject();
            },
            &answered);
        FileDialogs::getOpenFileName(nullptr, QStringLiteral("选择图片"), QString(), QString(),
                                     QStringLiteral("Access (*.jpg)"));
        // Restored before any check, so a failed check cannot leave the locale changed for later
        // rows.
        QLocale::setDefault(before);
        QVERIFY(answered);
        QVERIFY(listed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // Sizes below 1024 show whole bytes. 1536 is 1.5 × 1024 and shows as 1.5 KB, while 300 KB
    // shows no decimal but 5 MB shows one.
    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << QStringLiteral("0 字节");
        QTest::newRow("below a kilobyte") << qint64(1023) << QStringLiteral("1023 字节");
        QTest::newRow("a kilobyte and a half") << qint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("hundreds of kilobytes") << qint64(300 * 1024) << QStringLiteral("300 KB");
        QTest::newRow("megabytes") << qint64(5) * 1024 * 1024 << QStringLiteral("5.0 MB");
    }
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileDialogs::sizeText(bytes), text);
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
