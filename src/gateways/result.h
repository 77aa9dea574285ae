#pragma once
// What a gateway call gives back: the value, or why there is none. Gateways
// show nothing; the window that asked turns a failure into its own message.
#include <QString>

#include <optional>
#include <utility>

namespace Gateway {

// Why a call gave no value.
enum class Failure {
    None,     // the call worked
    Transfer, // the portal could not be reached or its answer was not read
    Refused,  // the portal answered and refused ("0", no id, no session)
    LocalDb,  // DATA.MDB could not be read or written
    Stale,    // the stored row was changed or deleted elsewhere since it was read: not written
    Invalid,  // the caller's values were rejected before anything was sent
    // A text holds characters the portal cannot keep (no GBK form): nothing
    // was sent. field() names the value, detail() gives the characters.
    Unsendable,
};

// A call without a value of its own (a save, a delete).
class Status {
public:
    Status() = default;
    static Status failed(Failure why, QString detail = {}) {
        Status s;
        s.failure_ = why;
        s.detail_ = std::move(detail);
        return s;
    }
    // Nothing was sent: the value field holds characters the portal cannot keep.
    static Status unsendable(QString field, QString characters) {
        Status s = failed(Failure::Unsendable, std::move(characters));
        s.field_ = std::move(field);
        return s;
    }
    bool ok() const { return failure_ == Failure::None; }
    explicit operator bool() const { return ok(); }
    Failure failure() const { return failure_; }
    // A technical detail (a database error text) for the window to add to its
    // own message; empty for most failures.
    const QString &detail() const { return detail_; }
    // The value a failure is about, as the gateway names it (a parameter, or
    // the number of the window's box); empty when not known.
    const QString &field() const { return field_; }

private:
    Failure failure_ = Failure::None;
    QString detail_;
    QString field_;
};

// A call that reads or creates a value.
template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status failed) : status_(std::move(failed)) {}
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return *value_; }
    T &value() { return *value_; }
    const T *operator->() const { return &*value_; }
    T *operator->() { return &*value_; }
    const Status &status() const { return status_; }
    Failure failure() const { return status_.failure(); }

private:
    std::optional<T> value_;
    Status status_;
};

} // namespace Gateway
