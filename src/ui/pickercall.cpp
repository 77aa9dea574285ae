#include "ui/pickercall.h"

#include "platform/formbase.h"
#include "platform/forms.h"
#include "base/handover.h"
#include "net/ras.h"
#include "ui/tag.h"
#include "platform/tray.h"

#include <QLineEdit>

void PickerFlags::set(const QString &picker) {
    if (!names_.contains(picker)) names_.append(picker);
}

bool PickerFlags::isSet(const QString &picker) const {
    return names_.contains(picker);
}

void PickerFlags::unloadFlagged() {
    const QStringList names = names_;
    names_.clear();
    for (const QString &name : names)
        Forms::unload(name);
}

namespace PickerCall {
FormBase *show(const QString &picker, PickerFlags *flags, const Input &input) {
    if (!CheckConnection()) return nullptr;
    FormBase *form = Forms::load(picker);
    if (!form) return nullptr;
    // A picker keeps its list between uses; lists such as the categories of
    // the member's trade belong to the member logged in.
    Forms::markMemberCache(picker);
    if (input) input(form);
    TrayWaiting();
    form->showModal();
    CheckConnection();
    if (flags) flags->set(picker);
    // A picker closed by its close box was unloaded: reading it loads it anew.
    return Forms::load(picker);
}

QStringList boxNames(const QString &picker) {
    const QString word = picker.mid(6); // after "frmGet"
    const QString box = QStringLiteral("Text") + word.left(1).toUpper() + word.mid(1).toLower();
    return {box + QStringLiteral("_id"), box};
}

bool pickInto(const QString &picker, QLineEdit *target, Accepts accepts, PickerFlags *flags) {
    FormBase *form = show(picker, flags);
    if (!form || !target) return false;
    const QStringList names = boxNames(picker);
    auto *idBox = form->findChild<QLineEdit *>(names.at(0));
    auto *nameBox = form->findChild<QLineEdit *>(names.at(1));
    if (!idBox || !nameBox) return false;
    const QString id = idBox->text();
    const QString name = nameBox->text();
    if (id.isEmpty()) return false;
    if (accepts == Accepts::BothBoxes && name.isEmpty()) return false;
    Tag::set(target, id);
    target->setText(name);
    return true;
}

bool editValues(QLineEdit *target, int kind, PickerFlags *flags) {
    if (!target) return false;
    const QString picker = QStringLiteral("frmGetSHXI");
    // The editor lists the caller's attribute set, whichever catalogue window
    // set AttributeKind last.
    Handover::AttributeKind = kind;
    const QString values = target->text();
    FormBase *form = show(picker, flags, [&values](FormBase *editor) { Tag::set(editor, values); });
    if (!form) return false;
    const QString result = Tag::of(form);
    if (result.isEmpty()) return false;
    target->setText(result.trimmed());
    return true;
}
} // namespace PickerCall
