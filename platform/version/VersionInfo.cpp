/*
 * Pulls the version section out of an ELF file with libelf, parses its text and answers requests
 * for single entries. The version getters go through Read, which takes the bytes from ReadSection,
 * checks them line by line and throws Exception at the first line that breaks the format. The
 * parsed result is stored in resource_ only at the very end, so a failed read leaves it empty and
 * the next request tries again. Once stored, it answers later requests without touching the file
 * until SetFileName drops it.
 */
#include "platform/version/VersionInfo.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/version/VersionResource.h"

namespace {

QString Shown(const QString& fileName) {
    return QDir::toNativeSeparators(fileName);
}

// With -1, elf_errmsg describes the latest libelf error, so this must be called before another
// libelf call can replace it.
QString ElfMessage() {
    return QString::fromLocal8Bit(elf_errmsg(-1));
}

[[noreturn]] void FailToRead(const QString& fileName, const QString& why) {
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(Shown(fileName), why));
}

// lineNumber counts from 1: Read passes i + 1 for the line at list index i.
[[noreturn]] void FailDamaged(const QString& fileName, int lineNumber) {
    throw Exception(QStringLiteral("The version information of %1 is damaged (line %2)")
                        .arg(Shown(fileName))
                        .arg(lineNumber));
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

struct ElfEnd {
    void operator()(Elf* elf) const noexcept { elf_end(elf); }
};

// The bytes of the version section; nothing when the file is no ELF file or lacks it.
std::optional<QByteArray> ReadSection(const QString& fileName) {
    // libelf wants this version handshake before elf_begin, which fails without it.
    if (elf_version(EV_CURRENT) == EV_NONE) FailToRead(fileName, ElfMessage());
    const FileDescriptor file{
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        // Kept at once, as building the message calls functions that may overwrite errno.
        const int error = errno;
        throw Exception(QStringLiteral("Cannot open %1: %2")
                            .arg(Shown(fileName), QString::fromLocal8Bit(std::strerror(error))));
    }
    // libelf cannot tell a folder or a device from a short file; say what it is instead.
    struct stat info = {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        FailToRead(fileName, QStringLiteral("it is not a regular file"));

    // Declared after file, so elf_end runs before the descriptor it reads from is closed.
    const std::unique_ptr<Elf, ElfEnd> elf(elf_begin(file.fd, ELF_C_READ, nullptr));
    if (!elf) FailToRead(fileName, ElfMessage());
    // A readable file of another kind, such as a text file, counts as having no version section
    // rather than as a read failure.
    if (elf_kind(elf.get()) != ELF_K_ELF) return std::nullopt;
    std::size_t namesIndex = 0;
    if (elf_getshdrstrndx(elf.get(), &namesIndex) != 0) FailToRead(fileName, ElfMessage());
    // libelf shows a file cut short before its section headers as one without sections.
    GElf_Ehdr fileHeader;
    std::size_t sections = 0;
    if (!gelf_getehdr(elf.get(), &fileHeader) || elf_getshdrnum(elf.get(), &sections) != 0)
        FailToRead(fileName, ElfMessage());
    // An offset of 0 marks a file that has no section table by design; it passes here and ends as
    // nullopt below.
    if (fileHeader.e_shoff != 0 && sections == 0)
        FailToRead(fileName, QStringLiteral("its section headers are missing"));

    elf_errno();  // clears it, so that a failure of elf_nextscn can be told from the end
    for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf.get(), section)) != nullptr;) {
        GElf_Shdr header;
        if (!gelf_getshdr(section, &header)) FailToRead(fileName, ElfMessage());
        const char* name = elf_strptr(elf.get(), namesIndex, header.sh_name);
        if (!name || std::strcmp(name, VersionResource::kSectionName) != 0) continue;
        QByteArray bytes;
        if (header.sh_type == SHT_NOBITS) return bytes;
        // The content may come in several blocks. A null pointer means the end or a failure alike,
        // which is why elf_errno is asked after the loop.
        for (Elf_Data* data = nullptr; (data = elf_getdata(section, data)) != nullptr;) {
            if (data->d_buf) bytes.append(static_cast<const char*>(data->d_buf), data->d_size);
        }
        if (elf_errno() != 0) FailToRead(fileName, ElfMessage());
        return bytes;
    }
    if (elf_errno() != 0) FailToRead(fileName, ElfMessage());
    return std::nullopt;
}

bool IsTranslation(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return pattern.match(text).hasMatch();
}

bool IsFixedVersion(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,5})\\.([0-9]{1,5})\\.([0-9]{1,5})\\.([0-9]{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return false;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toUInt() > 65535) return false;
    }
    return true;
}

}  // namespace

void TStVersionInfo::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    // Dropped even when the name is unchanged, so setting the same name again forces a fresh read.
    resource_.reset();
}

QString TStVersionInfo::FileVersion() {
    return Item(QStringLiteral("FileVersion"));
}

QString TStVersionInfo::ProductVersion() {
    return Item(QStringLiteral("ProductVersion"));
}

QString TStVersionInfo::Item(const QString& key) {
    return Read().strings.value(key);
}

QString TStVersionInfo::FixedFileVersion() {
    return Read().fixedFile;
}

QString TStVersionInfo::FixedProductVersion() {
    return Read().fixedProduct;
}

// The returned reference points into resource_ and holds only until SetFileName resets it.
const TStVersionInfo::Resource& TStVersionInfo::Read() {
    if (resource_) return *resource_;
    const std::optional<QByteArray> section = ReadSection(fileName_);
    if (!section)
        throw Exception(QStringLiteral("%1 has no version information").arg(Shown(fileName_)));

    // Cut before decoding, so that padding after the NUL is not judged as UTF-8.
    const qsizetype end = section->indexOf('\0');
    // Stateless makes a character cut short at the end an error instead of a remainder kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in the conversion to QString, so hasError has an answer only after this
    // line.
    const QString text = utf8(end < 0 ? *section : section->left(end));
    if (utf8.hasError()) FailDamaged(fileName_, 1);
    QStringList lines = text.split(u'\n');
    // The LF that ends the last line leaves one empty piece behind: "A\nB\n" splits into "A", "B"
    // and "". Blank lines elsewhere stay in and fail the "=" test below.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.isEmpty() || lines.first() != QLatin1String(VersionResource::kMagic))
        FailDamaged(fileName_, 1);

    Resource resource;
    QStringList translations;
    QHash<QString, QHash<QString, QString>> tables;
    QString table;  // empty while in the header lines
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Upper case here and in the translation list lets "Translation=040904e4" find
            // "[040904E4]".
            table = line.mid(1, line.size() - 2).toUpper();
            if (!IsTranslation(table)) FailDamaged(fileName_, i + 1);
            // Makes an empty table on first sight and keeps an existing one, so a repeated heading
            // adds to the same table.
            tables[table];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Refuses a line without "=" (-1) and one with an empty key (0). "Key=" passes with an
        // empty value, and "Key=a=b" gives the value "a=b".
        if (equals <= 0) FailDamaged(fileName_, i + 1);
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (!table.isEmpty()) {
            // As with a string table looked up by key, the first entry of a key counts.
            QHash<QString, QString>& entries = tables[table];
            if (!entries.contains(key)) entries.insert(key, value);
        } else if (key == QLatin1String(VersionResource::kTranslation)) {
            if (!IsTranslation(value)) FailDamaged(fileName_, i + 1);
            translations.append(value.toUpper());
        } else if (key == QLatin1String(VersionResource::kFixedFileVersion)) {
            if (!IsFixedVersion(value)) FailDamaged(fileName_, i + 1);
            // A repeated header line replaces the earlier one, while in the string tables the
            // first entry counts.
            resource.fixedFile = value;
        } else if (key == QLatin1String(VersionResource::kFixedProductVersion)) {
            if (!IsFixedVersion(value)) FailDamaged(fileName_, i + 1);
            resource.fixedProduct = value;
        }
    }
    if (translations.isEmpty())
        throw Exception(QStringLiteral("The version information of %1 has no translation list")
                            .arg(Shown(fileName_)));
    // A first translation without a table of its own gives an empty table here, so its entries
    // read as empty strings and nothing is thrown.
    resource.strings = tables.value(translations.first());
    resource_ = std::move(resource);
    return *resource_;
}
