#include "platform/filedialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QQueue>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

namespace {
struct State {
    bool scripted = false;
    QQueue<QString> answers;
    QList<FileDialogs::Record> log;
};
State &state() {
    static State s;
    return s;
}

enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn };

// The dialog's file list with its columns in Chinese: Qt takes the size and
// date texts from the system's locale and some type names from catalogues
// that lack them, so they are written here.
class ChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole || index.column() == NameColumn)
            return QIdentityProxyModel::data(index, role);
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!files) return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case SizeColumn:
            return info.isDir() ? QString() : FileDialogs::sizeText(info.size());
        case TypeColumn:
            return FileDialogs::typeText(info.isDir(), info.suffix());
        case DateColumn:
            return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case NameColumn:
                return QStringLiteral("名称");
            case SizeColumn:
                return QStringLiteral("大小");
            case TypeColumn:
                return QStringLiteral("类型");
            case DateColumn:
                return QStringLiteral("修改日期");
            default:
                break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Qt sizes the file list's columns for short Latin samples, which cut a
// Chinese date ("2026/1...") or type. The size, type and date columns take
// the width of their texts, and the name column the rest of the list, so
// every column is in view whatever the locale.
void fitFileColumns(QFileDialog &dialog) {
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree) return;
    QHeaderView *header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int column : {SizeColumn, TypeColumn, DateColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// Qt sizes the side panel for its first entry only, so a longer one (the
// name of the home folder) is cut and the panel scrolls sideways: the panel
// takes the width of its widest entry.
void fitSidePanel(QFileDialog &dialog) {
    auto *side = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
    if (!side || !side->model()) return;
    int widest = 0;
    for (int row = 0; row < side->model()->rowCount(); ++row)
        widest = std::max(widest, side->sizeHintForIndex(side->model()->index(row, 0)).width());
    side->setMinimumWidth(widest + 2 * side->frameWidth());
}

bool asksForPictures(const QString &filter) {
    static const QRegularExpression pictures(QStringLiteral("\\*\\.(jpe?g|png|gif|bmp)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return pictures.match(filter).hasMatch();
}
} // namespace

namespace FileDialogs {
QString startFolder(const QString &folder, const QString &filter) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    if (asksForPictures(filter)) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    }
    return QDir::homePath();
}

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', value < 10.0 ? 1 : 0),
                                       QLatin1String(units[unit]));
}

QString typeText(bool isDir, const QString &suffix) {
    if (isDir) return QStringLiteral("文件夹");
    if (suffix.isEmpty()) return QStringLiteral("文件");
    return suffix.toUpper() + QStringLiteral(" 文件");
}

QString getOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &fileName, const QString &filter) {
    const QString start = startFolder(folder, filter);
    state().log.append({title, start, fileName, filter});
    if (state().scripted) return state().answers.isEmpty() ? QString() : state().answers.dequeue();

    QFileDialog dialog(parent, title, QDir(start).filePath(fileName), filter);
    dialog.setObjectName(QStringLiteral("dlgFindDB"));
    // Qt's own dialog, so that every text of it is ours or Qt's Chinese one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setProxyModel(new ChineseFileList(&dialog));
    fitFileColumns(dialog);
    fitSidePanel(dialog);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void setScripted(bool on) {
    state().scripted = on;
}
void queueAnswer(const QString &path) {
    state().answers.enqueue(path);
}
const QList<Record> &log() {
    return state().log;
}
void clearLog() {
    state().log.clear();
    state().answers.clear();
}
} // namespace FileDialogs
