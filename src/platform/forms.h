#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <typeindex>
#include <typeinfo>

class FormBase;
class QMdiArea;

// The window registry: one instance per window class, found by class name.
// load creates a window and runs its load handler (nothing when loaded), show
// loads when needed then shows and raises it, unload runs its unload handler
// and destroys it.
namespace Forms {
using Factory = std::function<FormBase *()>;
template <class Args> using FactoryOf = std::function<FormBase *(const Args &)>;

void registerForm(const QString &name, Factory factory);
// A window built from arguments (an order window from its order and partner):
// load(name, args) builds it from what its opener hands over, and a load
// without arguments (from a menu) builds it from Args' defaults.
template <class Args> void registerForm(const QString &name, FactoryOf<Args> factory);
bool isRegistered(const QString &name);

// The main window's MDI area; child windows are placed in it. Without one they
// are top-level windows.
void setMdiArea(QMdiArea *area);
QMdiArea *mdiArea();

FormBase *load(const QString &name);
// Loads window name built from args; a window already loaded is returned as
// it is, keeping what it was built from. A window registered with arguments
// of another type is a wiring fault: loud in debug builds, nullptr otherwise.
template <class Args> FormBase *load(const QString &name, const Args &args);
FormBase *show(const QString &name);
// Loads when needed and shows the window modally; returns when it is hidden or
// unloaded.
void showModal(const QString &name);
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
// A factory that takes its arguments by address (nullptr: their defaults).
using ArgsFactory = std::function<FormBase *(const void *args)>;
void registerWithArgs(const QString &name, std::type_index argsType, ArgsFactory factory);
FormBase *loadWithArgs(const QString &name, std::type_index argsType, const void *args);
void missingRole(const FormBase *form, const char *role);
} // namespace Detail

template <class Args> void registerForm(const QString &name, FactoryOf<Args> factory) {
    Detail::registerWithArgs(name, typeid(Args), [factory = std::move(factory)](const void *args) {
        return args ? factory(*static_cast<const Args *>(args)) : factory(Args{});
    });
}

template <class Args> FormBase *load(const QString &name, const Args &args) {
    return Detail::loadWithArgs(name, typeid(Args), &args);
}

template <class Role> Role *roleOf(FormBase *form) {
    if (!form) return nullptr;
    auto *role = dynamic_cast<Role *>(form);
    if (!role) Detail::missingRole(form, typeid(Role).name());
    return role;
}
} // namespace Forms
