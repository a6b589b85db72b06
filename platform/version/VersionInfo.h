#pragma once

// Reads the version resource (see VersionResource.h) of an executable file.

#include <QHash>
#include <QString>
#include <optional>

class TStVersionInfo {
public:
    // The file whose resource is read. Naming another file drops what was read before.
    const QString& FileName() const noexcept { return fileName_; }
    void SetFileName(const QString& fileName);

    // The "FileVersion" and "ProductVersion" entries of the first translation's string
    // table, unchanged; empty when missing or empty. The first request reads the file; it
    // throws Exception when the file cannot be read, has no version resource, or its
    // resource has no translation list.
    QString FileVersion();
    QString ProductVersion();
    // Any entry of that string table.
    QString Item(const QString& key);
    // The fixed numbers as "a.b.c.d"; empty when the resource gives none.
    QString FixedFileVersion();
    QString FixedProductVersion();

private:
    struct Resource {
        QString fixedFile;
        QString fixedProduct;
        QHash<QString, QString> strings;  // of the first translation
    };
    const Resource& Read();

    QString fileName_;
    std::optional<Resource> resource_;
};
