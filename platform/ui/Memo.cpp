#include "platform/ui/Memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/Exception.h"

namespace {

constexpr qsizetype kReadChunk = 1 << 20;

QString SystemDescription(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void RaiseCannotOpen(const QString& fullPath, int error) {
    throw Exception(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath, SystemDescription(error)));
}

[[noreturn]] void RaiseCapacity() {
    throw Exception(QStringLiteral("Text exceeds memo capacity"));
}

// Decoded text with CR LF and lone CR turned into LF, so the document sees one break per line.
// A CR at the end of one chunk pairs with an LF at the start of the next.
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
        QChar* const end = decoder.appendToBuffer(begin, bytes);
        QChar* out = begin;
        for (const QChar* in = begin; in != end; ++in) {
            const QChar c = *in;
            if (c == u'\n' && lastWasCR_) {
                lastWasCR_ = false;
                continue;
            }
            lastWasCR_ = c == u'\r';
            *out++ = lastWasCR_ ? QChar(u'\n') : c;
        }
        text_.truncate(out - text_.constData());
    }
    void Reset() {
        text_.truncate(0);
        lastWasCR_ = false;
    }
    qsizetype Size() const { return text_.size(); }
    QString Take() { return std::move(text_); }

private:
    QString text_;
    bool lastWasCR_ = false;
};

// Length of `bytes` without a UTF-8 sequence that its end cuts short, so chunks can be checked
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

// The stateless decoders keep every byte-order mark as U+FEFF instead of dropping the first.
QStringDecoder Utf8Decoder() {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
}
QStringDecoder AnsiDecoder() {
    return QStringDecoder(
        "windows-1252", QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

// The text document ends a block at U+2029 and takes U+FDD0 and U+FDD1 as frame marks, where a
// script knows only CR and LF as line ends. In the document each of them stands as an escape
// character followed by a digit, and the escape character itself as two of it, so that what
// is read back is exactly what went in.
constexpr char16_t kEscape = 0xF8FF;
constexpr char16_t kHeld[] = {0x2029, 0xFDD0, 0xFDD1};

bool NeedsEscape(char16_t c) {
    return c == kEscape || c == kHeld[0] || c == kHeld[1] || c == kHeld[2];
}

QString ToDocument(QString text) {
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return NeedsEscape(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u == kEscape) {
            out += QChar(kEscape);
            out += QChar(kEscape);
        } else if (const auto* held = std::find(std::begin(kHeld), std::end(kHeld), u);
                   held != std::end(kHeld)) {
            out += QChar(kEscape);
            out += QChar(char16_t(u'1' + (held - std::begin(kHeld))));
        } else {
            out += c;
        }
    }
    return out;
}

QString FromDocument(QString text) {
    if (!text.contains(QChar(kEscape))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() != kEscape || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char16_t next = text[++i].unicode();
        if (next >= u'1' && next <= u'3')
            out += QChar(kHeld[next - u'1']);
        else
            out += QChar(kEscape);  // an escaped escape, or one that stands alone
    }
    return out;
}

class FileReader {
public:
    FileReader(const QString& path) : fullPath_(QFileInfo(path).absoluteFilePath()) {
        const QByteArray native = QFile::encodeName(path);
        // Non-blocking, so a FIFO without a writer cannot hang the open.
        fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) RaiseCannotOpen(fullPath_, errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) RaiseCannotOpenAndClose(errno);
        if (S_ISDIR(st.st_mode)) RaiseCannotOpenAndClose(EISDIR);
        if (S_ISREG(st.st_mode)) {
            size_ = st.st_size;
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
    }
    ~FileReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    qsizetype Size() const { return size_; }

    // Reads up to `max` bytes into `buffer`; 0 at the end.
    qsizetype Read(char* buffer, qsizetype max) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(max));
            if (got >= 0) return got;
            if (errno != EINTR) RaiseCannotRead(errno);
        }
    }
    void Rewind() {
        if (::lseek(fd_, 0, SEEK_SET) != 0) RaiseCannotRead(errno);
    }

private:
    [[noreturn]] void RaiseCannotOpenAndClose(int error) {
        ::close(fd_);
        fd_ = -1;
        RaiseCannotOpen(fullPath_, error);
    }
    [[noreturn]] void RaiseCannotRead(int error) {
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fullPath_, SystemDescription(error)));
    }

    QString fullPath_;
    int fd_ = -1;
    qsizetype size_ = 0;
};

// Reads the file chunk by chunk as UTF-8; at the first sign that it is not UTF-8, reads it
// again from the start as Windows-1252. Only the decoded text is held in full.
QString ReadScriptFile(const QString& path) {
    FileReader file(path);
    LineText text(std::min(file.Size(), TMemo::Capacity) + 16);
    QByteArray buffer(kReadChunk + 4, Qt::Uninitialized);

    bool utf8 = true;
    {
        QStringDecoder decoder = Utf8Decoder();
        qsizetype carried = 0;  // start of a sequence cut by the previous chunk
        bool sawNul = false;
        while (!sawNul) {
            const qsizetype got = file.Read(buffer.data() + carried, kReadChunk);
            const bool atEnd = got == 0;
            QByteArrayView chunk =
                UpToNul(QByteArrayView(buffer.constData(), carried + got), sawNul);
            const qsizetype complete = (atEnd || sawNul) ? chunk.size() : CompleteUtf8Prefix(chunk);
            const QByteArrayView ready = chunk.first(complete);
            if (!ready.isValidUtf8()) {
                utf8 = false;
                break;
            }
            text.Add(decoder, ready);
            if (decoder.hasError()) {
                utf8 = false;
                break;
            }
            if (text.Size() > TMemo::Capacity) RaiseCapacity();
            if (atEnd) break;
            carried = chunk.size() - complete;
            std::memmove(buffer.data(), chunk.data() + complete, carried);
        }
    }
    if (!utf8) {
        text.Reset();
        file.Rewind();
        QStringDecoder decoder = AnsiDecoder();
        bool sawNul = false;
        while (!sawNul) {
            const qsizetype got = file.Read(buffer.data(), kReadChunk);
            if (got == 0) break;
            text.Add(decoder, UpToNul(QByteArrayView(buffer.constData(), got), sawNul));
            if (text.Size() > TMemo::Capacity) RaiseCapacity();
        }
    }
    return text.Take();
}

}  // namespace

QString DecodeScriptBytes(const QByteArray& bytes) {
    bool sawNul = false;
    const QByteArrayView view = UpToNul(bytes, sawNul);
    QStringDecoder decoder = view.isValidUtf8() ? Utf8Decoder() : AnsiDecoder();
    LineText text(view.size());
    text.Add(decoder, view);
    return text.Take();
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, also in a pane that takes typing.
    setTabChangesFocus(true);
    // The program writes these panes; an undo history of a whole script or run is only cost.
    document()->setUndoRedoEnabled(false);
}

int TMemo::LineCount() const {
    FlushAppended();
    const QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString TMemo::Line(int index) const {
    FlushAppended();
    const QTextBlock block = document()->findBlockByNumber(index);
    if (!block.isValid())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    QString text = FromDocument(block.text());
    if (text.size() > MaxLineLength) {
        // Never leave half of a surrogate pair at the end.
        qsizetype cut = MaxLineLength;
        if (text.at(cut - 1).isHighSurrogate()) --cut;
        text.truncate(cut);
    }
    return text;
}

QString TMemo::Text() const {
    FlushAppended();
    QString text;
    const QTextDocument* doc = document();
    text.reserve(doc->characterCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin()) text += u'\n';
        text += block.text();
    }
    return FromDocument(std::move(text));
}

void TMemo::Clear() {
    pending_.clear();
    clear();
}

void TMemo::Append(const QString& text) {
    // Lines wait here until the pane is next read or the loop comes back: one edit of the
    // document per batch costs a small part of one edit per line, and a run, which holds the
    // loop, never shows the pane in between anyway.
    if (pending_.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { FlushAppended(); }, Qt::QueuedConnection);
    const qsizetype start = pending_.size();
    pending_ += ToDocument(text);
    for (qsizetype i = start; i < pending_.size(); ++i) {
        if (pending_[i] != u'\r') continue;
        if (i + 1 < pending_.size() && pending_[i + 1] == u'\n')
            pending_.remove(i, 1);
        else
            pending_[i] = u'\n';
    }
    // Every appended line ends with a break, so an appended empty line still counts.
    pending_ += u'\n';
}

void TMemo::FlushAppended() const {
    if (pending_.isEmpty()) return;
    auto* self = const_cast<TMemo*>(this);
    const QString text = std::move(self->pending_);
    self->pending_.clear();

    QScrollBar* bar = self->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextCursor cursor(self->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (cursor.block().length() > 1) cursor.insertBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    if (atBottom) bar->setValue(bar->maximum());
}

bool TMemo::event(QEvent* e) {
    FlushAppended();
    return QPlainTextEdit::event(e);
}

bool TMemo::viewportEvent(QEvent* e) {
    FlushAppended();
    return QPlainTextEdit::viewportEvent(e);
}

void TMemo::SelectAll() {
    FlushAppended();
    selectAll();
}

bool TMemo::CutToClipboard() {
    FlushAppended();
    if (isReadOnly()) return false;
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return true;
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, u'\n');
    selected = FromDocument(std::move(selected));

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(selected, QClipboard::Clipboard);
    // Remove the text only once the clipboard holds it, or the script would be lost.
    if (clipboard->text(QClipboard::Clipboard) != selected) return false;
    cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
}

void TMemo::PasteFromClipboard() {
    FlushAppended();
    if (isReadOnly()) return;
    QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty()) return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QTextCursor cursor = textCursor();
    cursor.insertText(ToDocument(std::move(text)));
    setTextCursor(cursor);
}

void TMemo::LoadFromFile(const QString& path) {
    QString text;
    try {
        text = ReadScriptFile(path);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Out of memory"));
    }
    try {
        pending_.clear();
        setPlainText(ToDocument(std::move(text)));
    } catch (const std::bad_alloc&) {
        clear();
        throw Exception(QStringLiteral("Out of memory"));
    }
}
