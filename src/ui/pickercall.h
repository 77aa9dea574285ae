#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FormBase;
class QLineEdit;

// The picker contract, as every caller performs it. A picker is a modal
// window of the registry that fetches its list when it is loaded, hides
// itself on accept and cancel, keeps its list and last pick between uses and
// hands the pick back as a Pick; the attribute value editor hands back its
// value string.

// What a picker hands back: the picked row's key (the id followed by " ID"),
// the id it starts with, and the name shown.
struct Pick {
    qint64 id = 0;
    QString key;
    QString name;
};

// A window that hands back a pick: the row taken on accept, or none (nothing
// taken, or cancelled).
class PickSource {
public:
    virtual ~PickSource() = default;
    virtual std::optional<Pick> picked() const = 0;
};

// The area picker: lists the areas of the province its call gives. It
// fetches them when first given a province and again, dropping the old
// pick, when a later call gives another one; loaded without a call it lists
// nothing.
class AreaList {
public:
    virtual ~AreaList() = default;
    virtual void listAreasOf(qint64 provinceId) = 0;
};

// The attribute value editor: lists the attribute names of the member's
// trade for the attribute set its call gives (0 goods and pictures,
// 1 services, 2 brands). It fetches them when first given a set and again
// when a later call gives another set or the trade changed.
class AttributeList {
public:
    virtual ~AttributeList() = default;
    virtual void listAttributeSet(int kind) = 0;
};

// The pickers a caller window has shown and must unload with itself (its
// flags ShenUsed, AreaUsed, LebiUsed, ...), noted by picker name.
class PickerFlags {
public:
    void set(const QString &picker);
    bool isSet(const QString &picker) const;
    // Forgets every flag without unloading (a caller's load).
    void clear() { names_.clear(); }
    // Unloads each flagged picker and forgets the flags (the caller's unload).
    void unloadFlagged();

private:
    QStringList names_;
};

namespace PickerCall {
using Input = std::function<void(FormBase *picker)>;

// Steps 1 to 7 of the contract: the connection check (nothing more, and
// nullptr, when it fails), load (nothing when loaded), what the list is for
// (listed), the caller's input, TrayWaiting, the modal show, the connection
// check again, the caller's flag for the picker when flags is given. Returns
// the picker to read the result from: the same window, or, when the user
// closed it with its close box (which unloads it), the picker loaded afresh
// and given listed again, whose boxes are empty.
FormBase *show(const QString &picker, PickerFlags *flags = nullptr, const Input &input = {},
               const Input &listed = {});

// What a caller tests before it takes a pick.
enum class Accepts {
    BothBoxes, // both boxes non-empty
    IdBox      // the id box non-empty
};

// The whole call of a picker: show, then its pick, unless what the caller
// tests is empty (cancelled): the key, and with BothBoxes the name too.
std::optional<Pick> pick(const QString &picker, Accepts accepts = Accepts::BothBoxes,
                         PickerFlags *flags = nullptr);

// pick into a box: the target's tag = the pick's key and then its text = the
// pick's name. True when the target was written.
bool pickInto(const QString &picker, QLineEdit *target, Accepts accepts = Accepts::BothBoxes,
              PickerFlags *flags = nullptr);

// The call of the area picker frmGetAREA for the areas of provinceId (0: no
// province, an empty list), as pick.
std::optional<Pick> pickArea(qint64 provinceId, Accepts accepts = Accepts::BothBoxes,
                             PickerFlags *flags = nullptr);

// A pick into a box, as pickInto writes it; nothing for none. True when the
// target was written.
bool fill(QLineEdit *target, const std::optional<Pick> &taken);

// The call of the attribute value editor frmGetSHXI for attribute set kind
// (0 goods and pictures, 1 services, 2 brands) with the value string values:
// the edited value string, or none when it came back empty (cancelled).
std::optional<QString> editedValues(int kind, const QString &values, PickerFlags *flags = nullptr);

// editedValues for the target's text: an edited value string becomes,
// without leading and trailing blanks, the target's text (the target's tag
// is left alone). True when the target was written.
bool editValues(QLineEdit *target, int kind, PickerFlags *flags = nullptr);
} // namespace PickerCall
