/*
 * Runs a registry picker window modally and reads its result back through role interfaces instead
 * of its controls. show() is the shared sequence, and pick, pickArea and editedValues build on it,
 * while fill and editValues write the results into a line edit. PickerFlags records which pickers
 * a caller has shown so that it can unload them later.
 */
#include "ui/pickercall.h"

#include "net/ras.h"
#include "platform/formbase.h"
#include "platform/forms.h"
#include "platform/tray.h"
#include "ui/tag.h"

#include <QLineEdit>
#include <QPointer>

void PickerFlags::set(const QString &picker) {
    if (!names_.contains(picker)) names_.append(picker);
}

bool PickerFlags::isSet(const QString &picker) const {
    return names_.contains(picker);
}

void PickerFlags::unloadFlagged() {
    // Copied and cleared first, so the flags are already empty while the pickers unload.
    const QStringList names = names_;
    names_.clear();
    for (const QString &name : names)
        Forms::unload(name);
}

namespace PickerCall {
namespace {
// What a caller's test of the picker's boxes leaves of its pick.
std::optional<Pick> takenFrom(FormBase *form, Accepts accepts) {
    const auto *source = Forms::roleOf<const PickSource>(form);
    if (!source) return std::nullopt;
    std::optional<Pick> taken = source->picked();
    // A pick with an empty key counts as none in either mode; with IdBox an empty name still
    // passes.
    if (!taken || taken->key.isEmpty()) return std::nullopt;
    if (accepts == Accepts::BothBoxes && taken->name.isEmpty()) return std::nullopt;
    return taken;
}
} // namespace

FormBase *show(const QString &picker, PickerFlags *flags, const Input &input, const Input &listed) {
    if (!CheckConnection()) return nullptr;
    FormBase *form = Forms::load(picker);
    if (!form) return nullptr;
    // A picker keeps its list between uses; lists such as the categories of
    // the member's trade belong to the member logged in.
    Forms::markMemberCache(picker);
    // listed runs before input: for editedValues the attribute set is chosen before the value
    // string goes into the editor's tag.
    if (listed) listed(form);
    if (input) input(form);
    TrayWaiting();
    // A guarded pointer: if the modal show unloads and deletes the form, shown becomes null and
    // the comparison below sees a different window.
    QPointer<FormBase> shown(form);
    form->showModal();
    CheckConnection();
    if (flags) flags->set(picker);
    // A picker closed by its close box was unloaded: reading it loads it anew,
    // listing what this call asked for, as the first load did.
    FormBase *now = Forms::load(picker);
    // input is not run again on the reloaded picker, so its pick is empty and takenFrom gives
    // none.
    if (now && now != shown.data() && listed) listed(now);
    return now;
}

std::optional<Pick> pick(const QString &picker, Accepts accepts, PickerFlags *flags) {
    return takenFrom(show(picker, flags), accepts);
}

bool fill(QLineEdit *target, const std::optional<Pick> &taken) {
    if (!taken || !target) return false;
    Tag::set(target, taken->key);
    target->setText(taken->name);
    return true;
}

bool pickInto(const QString &picker, QLineEdit *target, Accepts accepts, PickerFlags *flags) {
    return fill(target, pick(picker, accepts, flags));
}

std::optional<Pick> pickArea(qint64 provinceId, Accepts accepts, PickerFlags *flags) {
    const Input listed = [provinceId](FormBase *picker) {
        if (auto *areas = Forms::roleOf<AreaList>(picker)) areas->listAreasOf(provinceId);
    };
    return takenFrom(show(QStringLiteral("frmGetAREA"), flags, {}, listed), accepts);
}

std::optional<QString> editedValues(int kind, const QString &values, PickerFlags *flags) {
    const Input listed = [kind](FormBase *editor) {
        if (auto *names = Forms::roleOf<AttributeList>(editor)) names->listAttributeSet(kind);
    };
    FormBase *form = show(
        QStringLiteral("frmGetSHXI"), flags,
        [&values](FormBase *editor) { Tag::set(editor, values); }, listed);
    if (!form) return std::nullopt;
    // The editor hands its edited string back in its own tag; an empty tag is taken as cancelled.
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
