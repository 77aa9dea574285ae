#pragma once
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <typeindex>
#include <typeinfo>

class FormBase;
class QMdiArea;

// The window registry: one instance per registered name (its object name),
// found by that name. load creates a window and runs its load handler (nothing
// when loaded), show loads when needed then shows and raises it, unload runs
// its unload handler and destroys it.
//
// A window built from what its opener hands over (an order window from its
// order and partner) names that as its member type `Opening` and is opened
// through its class: load<T>(opening) and open<T>(opening) take only a
// T::Opening, so a wrong argument does not compile. A window already loaded
// keeps what it was built from; only a class that declares
// `void reopen(const Opening &)` is handed the later opening, and takes from
// it what that member says. The registered name stays for menus and object
// names: a menu opens a window by name without arguments, and a window that
// needs its opener's arguments cannot be built that way.
namespace Forms {
using Factory = std::function<FormBase *()>;

// A window class opened with arguments of its own type T::Opening.
template <class T>
concept OpenedWithArguments = std::derived_from<T, FormBase> && requires {
    typename T::Opening;
} && requires {
    T::staticMetaObject;
};
// Such a class that takes a later opening while it is loaded.
template <class T>
concept Reopenable = OpenedWithArguments<T> && requires(T &form, const typename T::Opening &o) {
    form.reopen(o);
};

void registerForm(const QString &name, Factory factory);
// Registers window class T under name, built from an opening.
template <OpenedWithArguments T>
void registerForm(const QString &name, std::function<T *(const typename T::Opening &)> factory);
bool isRegistered(const QString &name);

// The main window's MDI area; child windows are placed in it. Without one they
// are top-level windows.
void setMdiArea(QMdiArea *area);
QMdiArea *mdiArea();

// By name, without arguments (the menus): a window already loaded is
// returned as it is. A name that is not registered, or a window that is built
// only from its opener's arguments, opens nothing: the fault is logged and
// shown to the user in every build, and the result is nullptr.
FormBase *load(const QString &name);
FormBase *show(const QString &name);
// Loads when needed and shows the window modally; returns when it is hidden or
// unloaded.
void showModal(const QString &name);

// Loads window class T (registered under one name) built from opening,
// without showing it; nullptr when it cannot be loaded.
template <OpenedWithArguments T> T *load(const typename T::Opening &opening);
// The same for a class registered under several names (the detail windows):
// name says which; a name registered for another class or opening is a
// wiring fault, logged and shown as above.
template <OpenedWithArguments T> T *load(const QString &name, const typename T::Opening &opening);
// Loads as above, then shows the window as show does: a window already open
// is restored when minimised, brought into view and activated.
template <OpenedWithArguments T> T *open(const typename T::Opening &opening);
template <OpenedWithArguments T> T *open(const QString &name, const typename T::Opening &opening);

// Unloads without asking; false when it was not loaded.
bool unload(const QString &name);
bool isLoaded(const QString &name);
FormBase *get(const QString &name);
template <class T> T *get(const QString &name) {
    return qobject_cast<T *>(get(name));
}

// Names of the loaded windows, oldest first.
QStringList loadedNames();

// Asks every loaded window its close question, newest first; false as soon as
// one refuses.
bool queryUnloadAll();
// The same for the windows another member's login drops, asked while the member
// who made their changes is still logged in (Yes stores them under that
// member). A window whose changes were given up (No) is unloaded at once; the
// others stay until the member actually changes. False as soon as one refuses
// (Cancel, or a save that failed), which keeps that window and its changes.
bool queryUnloadMemberCaches();

// Windows that keep lists of the logged-in member's data register here; a login
// of another member (the session's memberChanged) unloads them all.
void markMemberCache(const QString &name);
void dropMemberCaches();

// The role a window plays for a caller in a library below its own (a partner
// messenger, an area list ...); nullptr when form is nullptr. A window that
// lacks the role its caller relies on is a wiring fault: loud in debug
// builds, nullptr in others.
template <class Role> Role *roleOf(FormBase *form);

namespace Detail {
// A factory that takes its arguments by address (nullptr: none).
using ArgsFactory = std::function<FormBase *(const void *args)>;
void registerWithArgs(const QString &name, const QMetaObject *cls, std::type_index argsType,
                      ArgsFactory factory);
// The one name class cls is registered under; empty (the fault logged and
// shown) when it has none or several.
QString nameOf(const QMetaObject *cls);
// Loads window name, a class derived from cls built from arguments of
// argsType; nullptr (the fault logged and shown) when name is registered
// otherwise. *wasLoaded tells whether it was loaded before.
FormBase *loadWithArgs(const QString &name, const QMetaObject *cls, std::type_index argsType,
                       const void *args, bool *wasLoaded);
void showModeless(FormBase *form);
void missingRole(const FormBase *form, const char *role);
} // namespace Detail

template <OpenedWithArguments T>
void registerForm(const QString &name, std::function<T *(const typename T::Opening &)> factory) {
    using Opening = typename T::Opening;
    Detail::registerWithArgs(name, &T::staticMetaObject, typeid(Opening),
                             [factory = std::move(factory)](const void *args) -> FormBase * {
                                 return factory(*static_cast<const Opening *>(args));
                             });
}

template <OpenedWithArguments T> T *load(const QString &name, const typename T::Opening &opening) {
    bool wasLoaded = false;
    FormBase *form = Detail::loadWithArgs(name, &T::staticMetaObject, typeid(typename T::Opening),
                                          &opening, &wasLoaded);
    T *window = qobject_cast<T *>(form);
    if constexpr (Reopenable<T>) {
        if (window && wasLoaded) window->reopen(opening);
    }
    return window;
}

template <OpenedWithArguments T> T *load(const typename T::Opening &opening) {
    const QString name = Detail::nameOf(&T::staticMetaObject);
    return name.isEmpty() ? nullptr : load<T>(name, opening);
}

template <OpenedWithArguments T> T *open(const QString &name, const typename T::Opening &opening) {
    T *window = load<T>(name, opening);
    if (window) Detail::showModeless(window);
    return window;
}

template <OpenedWithArguments T> T *open(const typename T::Opening &opening) {
    T *window = load<T>(opening);
    if (window) Detail::showModeless(window);
    return window;
}

template <class Role> Role *roleOf(FormBase *form) {
    if (!form) return nullptr;
    auto *role = dynamic_cast<Role *>(form);
    if (!role) Detail::missingRole(form, typeid(Role).name());
    return role;
}
} // namespace Forms
