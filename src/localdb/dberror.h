#pragma once
#include <QString>

#include <stdexcept>

class QSqlError;

namespace LocalDb {

// An error of the local database, raised to the caller of a database operation: a number and
// a description. Database refusals carry SQLite's result code (19 constraint, 5 busy, 8 read
// only, 26 not a database, ...); the record-set layer's own errors use the numbers below.
class DbError : public std::runtime_error {
public:
    enum Code {
        NoCurrentRecord = 3021, // the record set stands at BOF or EOF
        NotUpdatable = 3251,    // the record set or the field cannot be written
        FieldNotFound = 3265,   // no field of that name
        RowChanged = 3197,      // the row was changed or deleted since it was read
        NotOpen = 3044,         // the database connection is not open
        NotDatabase = 26,       // the file is not a database of this program
        Cancelled = 32755,      // the file search was cancelled
    };

    DbError(int number, const QString &description);
    // From a failed Qt SQL operation; `context` is added when the driver gives no text.
    static DbError fromSql(const QSqlError &error, const QString &context = QString());

    int number() const { return number_; }
    QString description() const { return description_; }
    // "number: description", the form the second message box shows.
    QString text() const;

private:
    int number_;
    QString description_;
};

} // namespace LocalDb
