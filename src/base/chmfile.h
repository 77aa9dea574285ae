#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

struct chmFile;

// Read access to a compiled help file (.chm) through chmlib.
class ChmFile {
public:
    struct Topic {
        QString name;
        QString local; // path inside the file, without a leading '/'
        int level = 0;
    };

    ChmFile() = default;
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    bool open(const QString &path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // The bytes of one object ("index.html" or "/index.html"); empty when missing.
    QByteArray read(const QString &object) const;
    bool contains(const QString &object) const;
    // Every object path in the file.
    QStringList objects() const;
    // The contents (from the .hhc sitemap), in order.
    QList<Topic> topics() const;
    // The topic to show first: index.html, else the first contents entry.
    QString defaultTopic() const;

private:
    chmFile *handle_ = nullptr;
};
