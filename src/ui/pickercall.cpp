#include "ui/pickercall.h"

#include "base/handover.h"
#include "net/ras.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/tray.h"
#include "ui/tag.h"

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

std::optional<Pick> pick(const QString &picker, Accepts accepts, PickerFlags *flags) {
    const auto *source = dynamic_cast<const PickSource *>(show(picker, flags));
    if (!source) return std::nullopt;
    std::optional<Pick> taken = source->picked();
    if (!taken || taken->key.isEmpty()) return std::nullopt;
    if (accepts == Accepts::BothBoxes && taken->name.isEmpty()) return std::nullopt;
    return taken;
}

bool pickInto(const QString &picker, QLineEdit *target, Accepts accepts, PickerFlags *flags) {
    const std::optional<Pick> taken = pick(picker, accepts, flags);
    if (!taken || !target) return false;
    Tag::set(target, taken->key);
    target->setText(taken->name);
    return true;
}

std::optional<QString> editedValues(int kind, const QString &values, PickerFlags *flags) {
    // The editor lists the caller's attribute set, whichever catalogue window
    // set AttributeKind last.
    Handover::AttributeKind = kind;
    FormBase *form = show(QStringLiteral("frmGetSHXI"), flags,
                          [&values](FormBase *editor) { Tag::set(editor, values); });
    if (!form) return std::nullopt;
    QString result = Tag::of(form);
    if (result.isEmpty()) return std::nullopt;
    return result;
}

bool editValues(QLineEdit *target, int kind, PickerFlags *flags) {
    if (!target) return false;
    const std::optional<QString> values = editedValues(kind, target->text(), flags);
    if (!values) return false;
    target->setText(values->trimmed());
    return true;
}
} // namespace PickerCall
