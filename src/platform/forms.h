#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class FormBase;
class QMdiArea;

// The window registry: one instance per window class, found by class name.
// load creates a window and runs its load handler (nothing when loaded), show
// loads when needed then shows and raises it, unload runs its unload handler
// and destroys it.
namespace Forms {
using Factory = std::function<FormBase *()>;

void registerForm(const QString &name, Factory factory);
bool isRegistered(const QString &name);

// The main window's MDI area; child windows are placed in it. Without one they
// are top-level windows.
void setMdiArea(QMdiArea *area);
QMdiArea *mdiArea();

FormBase *load(const QString &name);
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

// Windows that keep lists of the logged-in member's data register here; a login
// of another member (the session's memberChanged) unloads them all.
void markMemberCache(const QString &name);
void dropMemberCaches();
} // namespace Forms
