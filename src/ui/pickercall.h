#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class FormBase;
class QLineEdit;

// The picker contract, as every caller performs it. A picker is a modal
// window of the registry that fetches its list when it is loaded, hides
// itself on accept and cancel, keeps its list and last pick between uses and
// hands the pick back through its own controls: an id box ("Text" + table
// word + "_id", holding the row key, the id followed by " ID") and a name box
// ("Text" + table word); the attribute value editor through its tag.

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
// nullptr, when it fails), load (nothing when loaded), the caller's input,
// TrayWaiting, the modal show, the connection check again, the caller's flag
// for the picker when flags is given. Returns the picker to read the result
// from: the same window, or, when the user closed it with its close box
// (which unloads it), the picker loaded afresh, whose boxes are empty.
FormBase *show(const QString &picker, PickerFlags *flags = nullptr, const Input &input = {});

// What a caller tests before it takes a pick.
enum class Accepts {
    BothBoxes, // both boxes non-empty
    IdBox      // the id box non-empty
};

// The whole call for a picker with an id box and a name box, named after the
// picker's table word ("frmGetSHEN": TextShen_id, TextShen): show, then,
// unless the boxes the caller tests are empty (cancelled), the target's tag
// = the id box's text and then its text = the name box's text. True when the
// target was written.
bool pickInto(const QString &picker, QLineEdit *target, Accepts accepts = Accepts::BothBoxes,
              PickerFlags *flags = nullptr);

// The call of the attribute value editor frmGetSHXI for attribute set kind
// (0 goods and pictures, 1 services, 2 brands): the editor gets the set and
// the target's text as its value string; when the returned value string is
// not empty it becomes, without leading and trailing blanks, the target's
// text (the target's tag is left alone). True when the target was written.
bool editValues(QLineEdit *target, int kind, PickerFlags *flags = nullptr);

// The boxes of a picker: {"TextShen_id", "TextShen"} for "frmGetSHEN".
QStringList boxNames(const QString &picker);
} // namespace PickerCall
