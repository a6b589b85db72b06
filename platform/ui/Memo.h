#pragma once

// A multi-line text pane with the line rules the script runs rely on.

#include <QPlainTextEdit>
#include <QString>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // Longest text, in UTF-16 code units, the pane takes from a file.
    static constexpr qsizetype Capacity = 128 * 1024 * 1024;
    // A line is read as at most this many characters.
    static constexpr qsizetype MaxLineLength = 4096;

    explicit TMemo(QWidget* parent = nullptr);

    // Lines of the text; a last empty line is not counted, an empty pane has none.
    int LineCount() const;
    // Line `index` (from 0) without its break, cut to its first MaxLineLength characters.
    QString Line(int index) const;
    QString Text() const;
    void Clear();
    // Appends a new last line; line breaks in `text` make several lines. Not hindered by
    // the read-only flag.
    void Append(const QString& text);

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

    void SelectAll();
    // Puts the selection on the system clipboard as plain text and removes it from the pane.
    // Returns false, leaving the pane as it was, when the clipboard did not take the text
    // or the pane is read-only.
    bool CutToClipboard();
    // Replaces the selection by the clipboard's text; nothing when it holds no text or the
    // pane is read-only.
    void PasteFromClipboard();

    // Replaces the text with the file's. CR LF, a lone CR and a lone LF each end a line; a
    // NUL ends the text; UTF-8 when valid, Windows-1252 otherwise; a byte-order mark stays.
    // Raises Exception "Cannot open file \"path\". reason" or "Text exceeds memo capacity";
    // the pane keeps its text then.
    void LoadFromFile(const QString& path);

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    // Appended lines not yet in the document; every reading operation takes them in first.
    // Read through the operations above, not QPlainTextEdit's own, right after Append.
    void FlushAppended() const;
    QString pending_;
};

// The text decoding and line-break rules of LoadFromFile, without a pane.
QString DecodeScriptBytes(const QByteArray& bytes);
