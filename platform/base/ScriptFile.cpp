#include "platform/base/ScriptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/base/Exception.h"
#include "platform/base/TextDecoding.h"

namespace {

// Turns CR LF and a lone CR in [begin, end) into LF, in place, and returns the new end.
// `afterCR` says whether the text before `begin` ended in a CR, and is left saying whether this
// piece did, so a CR LF split between two pieces is one break.
QChar* UnifyBreaksIn(QChar* begin, QChar* end, bool& afterCR) {
    QChar* out = begin;
    for (const QChar* in = begin; in != end; ++in) {
        const QChar c = *in;
        if (c == u'\n' && afterCR) {
            afterCR = false;
            continue;
        }
        afterCR = c == u'\r';
        *out++ = afterCR ? QChar(u'\n') : c;
    }
    return out;
}

// Decoded text with its breaks unified, built piece by piece.
class LineText {
public:
    explicit LineText(qsizetype expected) { text_.reserve(expected); }

    void Add(QStringDecoder& decoder, QByteArrayView bytes) {
        const qsizetype start = text_.size();
        const qsizetype need = decoder.requiredSpace(bytes.size());
        if (text_.capacity() < start + need)
            text_.reserve(std::max(start + need, text_.capacity() + text_.capacity() / 2));
        text_.resize(start + need);
        QChar* const begin = text_.data() + start;
        QChar* const end = UnifyBreaksIn(begin, decoder.appendToBuffer(begin, bytes), afterCR_);
        text_.truncate(end - text_.constData());
    }
    void Reset() {
        text_.truncate(0);
        afterCR_ = false;
    }
    qsizetype Size() const { return text_.size(); }
    QString Take() { return std::move(text_); }

private:
    QString text_;
    bool afterCR_ = false;
};

// Length of `bytes` without a UTF-8 sequence that its end cuts short, so pieces can be checked
// and decoded one by one.
qsizetype CompleteUtf8Prefix(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 3; --i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80) continue;
        if (b < 0xC0) return n;
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return n - i < length ? i : n;
    }
    return n;
}

QByteArrayView UpToNul(QByteArrayView bytes, bool& sawNul) {
    sawNul = false;
    if (bytes.isEmpty()) return bytes;
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    sawNul = nul != nullptr;
    return sawNul ? bytes.first(static_cast<const char*>(nul) - bytes.data()) : bytes;
}

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The number of bytes to expect, for reserving the text; 0 when not known.
    virtual qsizetype Size() const = 0;
    // Reads up to `max` bytes into `buffer`; 0 at the end.
    virtual qsizetype Read(char* buffer, qsizetype max) = 0;
    virtual void Rewind() = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArrayView bytes) : bytes_(bytes) {}
    qsizetype Size() const override { return bytes_.size(); }
    qsizetype Read(char* buffer, qsizetype max) override {
        const qsizetype n = std::min(max, bytes_.size() - at_);
        if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    void Rewind() override { at_ = 0; }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

QString SystemDescription(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileSource final : public ByteSource {
public:
    explicit FileSource(const QString& path) : fullPath_(QFileInfo(path).absoluteFilePath()) {
        const QByteArray native = QFile::encodeName(path);
        // Non-blocking, so a FIFO without a writer cannot hang the open.
        fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) RaiseCannotOpen(errno);
        struct stat st = {};
        if (::fstat(fd_, &st) != 0) RaiseCannotOpenAndClose(errno);
        if (S_ISDIR(st.st_mode)) RaiseCannotOpenAndClose(EISDIR);
        if (S_ISREG(st.st_mode)) {
            size_ = st.st_size;
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    qsizetype Size() const override { return size_; }
    qsizetype Read(char* buffer, qsizetype max) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(max));
            if (got >= 0) return got;
            if (errno != EINTR) RaiseCannotRead(errno);
        }
    }
    void Rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) != 0) RaiseCannotRead(errno);
    }

private:
    [[noreturn]] void RaiseCannotOpen(int error) {
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath_, SystemDescription(error)));
    }
    [[noreturn]] void RaiseCannotOpenAndClose(int error) {
        ::close(fd_);
        fd_ = -1;
        RaiseCannotOpen(error);
    }
    [[noreturn]] void RaiseCannotRead(int error) {
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fullPath_, SystemDescription(error)));
    }

    QString fullPath_;
    int fd_ = -1;
    qsizetype size_ = 0;
};

// Reads piece by piece as UTF-8; at the first sign that the bytes are not UTF-8, reads them
// again from the start as Windows-1252. Only the decoded text is held in full.
std::optional<QString> Read(ByteSource& source, qsizetype chunk, qsizetype capacity) {
    chunk = std::max<qsizetype>(chunk, 1);
    LineText text(std::min(source.Size(), capacity) + 16);
    // Room for the start of a sequence that the previous piece cut off.
    QByteArray buffer(chunk + 4, Qt::Uninitialized);

    bool utf8 = true;
    {
        QStringDecoder decoder = Utf8TextDecoder();
        qsizetype carried = 0;
        bool sawNul = false;
        while (!sawNul) {
            const qsizetype got = source.Read(buffer.data() + carried, chunk);
            const bool atEnd = got == 0;
            QByteArrayView piece =
                UpToNul(QByteArrayView(buffer.constData(), carried + got), sawNul);
            const qsizetype complete = (atEnd || sawNul) ? piece.size() : CompleteUtf8Prefix(piece);
            const QByteArrayView ready = piece.first(complete);
            if (!ready.isValidUtf8()) {
                utf8 = false;
                break;
            }
            text.Add(decoder, ready);
            if (decoder.hasError()) {
                utf8 = false;
                break;
            }
            if (text.Size() > capacity) return std::nullopt;
            if (atEnd) break;
            carried = piece.size() - complete;
            std::memmove(buffer.data(), piece.data() + complete, carried);
        }
    }
    if (!utf8) {
        text.Reset();
        source.Rewind();
        QStringDecoder decoder = AnsiTextDecoder();
        bool sawNul = false;
        while (!sawNul) {
            const qsizetype got = source.Read(buffer.data(), chunk);
            if (got == 0) break;
            text.Add(decoder, UpToNul(QByteArrayView(buffer.constData(), got), sawNul));
            if (text.Size() > capacity) return std::nullopt;
        }
    }
    return text.Take();
}

}  // namespace

std::optional<QString> ReadScriptFile(const QString& path, qsizetype capacity) {
    FileSource file(path);
    return Read(file, ScriptReadChunk, capacity);
}

QString DecodeScriptBytes(QByteArrayView bytes, qsizetype chunk) {
    MemorySource memory(bytes);
    return *Read(memory, chunk, std::numeric_limits<qsizetype>::max());
}

QString UnifyBreaks(QString text) {
    if (!text.contains(u'\r')) return text;
    bool afterCR = false;
    QChar* const begin = text.data();
    text.truncate(UnifyBreaksIn(begin, begin + text.size(), afterCR) - begin);
    return text;
}
