#include "platform/forms.h"

#include "base/session.h"
#include "platform/childholding.h"
#include "platform/formbase.h"
#include "platform/msgbox.h"

#include <QDebug>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>

#include <optional>

namespace {
// How one window is built: by its class from arguments of which type, or
// without arguments.
struct Builder {
    Forms::Detail::ArgsFactory build;
    std::optional<std::type_index> argsType;
    const QMetaObject *cls = nullptr; // the class built from arguments
};

struct Registry {
    QHash<QString, Builder> factories;
    QList<QPair<QString, QPointer<FormBase>>> loaded; // in load order
    QPointer<QMdiArea> mdi;
    QSet<QString> memberCaches;

    qsizetype indexOf(const QString &name) const {
        for (qsizetype i = 0; i < loaded.size(); ++i)
            if (loaded[i].first == name) return i;
        return -1;
    }
    // Forgets windows that were destroyed behind the registry's back.
    void prune() {
        for (qsizetype i = loaded.size() - 1; i >= 0; --i)
            if (!loaded[i].second) loaded.removeAt(i);
    }
};
Registry &reg() {
    static Registry r;
    // Windows that keep lists of a member's data go when another member logs in.
    static const bool listening = [] {
        QObject::connect(&session(), &Session::memberChanged, [] { Forms::dropMemberCaches(); });
        return true;
    }();
    Q_UNUSED(listening);
    return r;
}

// A window that cannot be opened as asked is a fault of the program's wiring:
// it is logged for the developer and told to the user, who would otherwise
// see nothing happen, whatever the build.
void openingFault(const QString &name, const char *why) {
    qCritical("window %s cannot be opened: %s", qPrintable(name), why);
    MsgBox::show(QStringLiteral("无法打开窗口“%1”。").arg(name), QMessageBox::Ok, {},
                 QMessageBox::Warning);
}

// Builds window name with args (nullptr: without arguments), runs its load
// handler and returns it; nullptr when it unloaded itself during its load.
FormBase *build(const QString &name, const Builder &builder, const void *args);
} // namespace

namespace Forms {
void registerForm(const QString &name, Factory factory) {
    reg().factories.insert(name,
                           {[factory](const void *) { return factory(); }, std::nullopt, nullptr});
}
bool isRegistered(const QString &name) {
    return reg().factories.contains(name);
}

void setMdiArea(QMdiArea *area) {
    reg().mdi = area;
}
QMdiArea *mdiArea() {
    return reg().mdi;
}

FormBase *get(const QString &name) {
    reg().prune();
    const qsizetype i = reg().indexOf(name);
    return i < 0 ? nullptr : reg().loaded[i].second.data();
}

bool isLoaded(const QString &name) {
    return get(name) != nullptr;
}

namespace Detail {
void registerWithArgs(const QString &name, const QMetaObject *cls, std::type_index argsType,
                      ArgsFactory factory) {
    reg().factories.insert(name, {std::move(factory), argsType, cls});
}

void missingRole(const FormBase *form, const char *role) {
    qCritical("window %s lacks the role %s", qPrintable(form->objectName()), role);
    Q_ASSERT_X(false, "Forms::roleOf", "a window lacks the role its caller relies on");
}

QString nameOf(const QMetaObject *cls) {
    QStringList names;
    for (auto it = reg().factories.constBegin(); it != reg().factories.constEnd(); ++it)
        if (it->cls == cls) names << it.key();
    if (names.size() == 1) return names.first();
    openingFault(QString::fromLatin1(cls->className()),
                 names.isEmpty() ? "the class is not registered"
                                 : "the class is registered under several names");
    return {};
}

FormBase *loadWithArgs(const QString &name, const QMetaObject *cls, std::type_index argsType,
                       const void *args, bool *wasLoaded) {
    auto it = reg().factories.constFind(name);
    if (it == reg().factories.constEnd()) {
        openingFault(name, "no window is registered under this name");
        return nullptr;
    }
    if (!it->cls || !it->cls->inherits(cls) || it->argsType != argsType) {
        openingFault(name, "it is registered for another class or opening");
        return nullptr;
    }
    if (FormBase *f = get(name)) {
        *wasLoaded = true;
        return f;
    }
    *wasLoaded = false;
    return build(name, *it, args);
}

void showModeless(FormBase *form) {
    form->showModeless();
}
} // namespace Detail

FormBase *load(const QString &name) {
    if (FormBase *f = get(name)) return f;
    auto it = reg().factories.constFind(name);
    if (it == reg().factories.constEnd()) {
        openingFault(name, "no window is registered under this name");
        return nullptr;
    }
    if (it->argsType) {
        openingFault(name, "it is built only from what its opener hands over");
        return nullptr;
    }
    return build(name, *it, nullptr);
}

FormBase *show(const QString &name) {
    FormBase *f = load(name);
    if (f) f->showModeless();
    return f;
}

void showModal(const QString &name) {
    if (FormBase *f = load(name)) f->showModal();
}

bool unload(const QString &name) {
    FormBase *f = get(name);
    if (!f) return false;
    reg().loaded.removeAt(reg().indexOf(name));
    f->setUnloader({});
    f->Form_Unload();
    QWidget *frame = f->frame();
    f->hideForm();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        // Take the frame out of the MDI area at once so it no longer counts as
        // a sub-window; both are destroyed once control is back in the loop.
        if (sub->mdiArea()) sub->mdiArea()->removeSubWindow(sub);
    }
    frame->deleteLater();
    return true;
}

QStringList loadedNames() {
    reg().prune();
    QStringList names;
    for (const auto &entry : reg().loaded)
        names << entry.first;
    return names;
}

namespace {
// Asks the close question of the windows of names (oldest first), newest first.
bool queryUnloadNewestFirst(const QStringList &names) {
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        FormBase *f = get(names[i]);
        if (f && !f->Form_QueryUnload()) return false;
    }
    return true;
}
} // namespace

bool queryUnloadAll() {
    return queryUnloadNewestFirst(loadedNames());
}

bool queryUnloadMemberCaches() {
    QStringList names = loadedNames();
    names.removeIf([](const QString &name) { return !reg().memberCaches.contains(name); });
    if (!queryUnloadNewestFirst(names)) return false;
    // A window still changed after its question had its changes given up.
    for (const QString &name : names)
        if (FormBase *f = get(name); f && f->isDirty()) unload(name);
    return true;
}

void markMemberCache(const QString &name) {
    reg().memberCaches.insert(name);
}

void dropMemberCaches() {
    // A window's unload may mark another cache: the set is walked as it was.
    const QSet<QString> names = reg().memberCaches;
    for (const QString &name : names)
        unload(name);
}
} // namespace Forms

namespace {
FormBase *build(const QString &name, const Builder &builder, const void *args) {
    FormBase *form = builder.build(args);
    if (!form) return nullptr;
    form->setObjectName(name);
    if (form->isMdiChild() && reg().mdi) {
        const QSize designSize = form->size();
        form->setDesignSize(designSize);
        QMdiSubWindow *sub = reg().mdi->addSubWindow(form);
        // A window that places its controls by hand has no size hint of its
        // own; its frame would open as a bare title bar, so it keeps the size
        // the window gave itself.
        if (!form->sizeHint().isValid()) sub->resize(sub->sizeHint() + designSize);
        // Every child scrolls inside its frame when the frame is smaller than it needs.
        ChildHolding::hold(sub);
        sub->setObjectName(name + QStringLiteral("_frame"));
        sub->setWindowTitle(form->windowTitle());
        QObject::connect(form, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        sub->hide();
    }
    reg().loaded.append({name, QPointer<FormBase>(form)});
    form->setUnloader([name] { Forms::unload(name); });
    QPointer<FormBase> guard(form);
    form->Form_Load();
    // A window that unloaded itself during its load (e.g. after an error) is gone.
    if (!guard || Forms::get(name) != guard) return nullptr;
    return guard.data();
}
} // namespace
