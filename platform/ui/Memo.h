#pragma once

// A multi-line text pane with the line rules the script runs rely on.
//
// The program fills the panes; the user selects and copies, and types, cuts and pastes in a
// pane that is not read-only. The pane keeps its text itself, as one string with the start of
// every line, and lays out only the lines in view: loading a script or a run's output costs no
// per-line work beyond finding the breaks.

#include <QAbstractScrollArea>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTextLayout;

class TMemo : public QAbstractScrollArea {
    Q_OBJECT
    // The form description sets it through this name.
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE setReadOnly)
public:
    // Longest text, in UTF-16 code units, the pane takes from a file.
    static constexpr qsizetype Capacity = 128 * 1024 * 1024;
    // A line is read as at most this many characters.
    static constexpr qsizetype MaxLineLength = 4096;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // Lines of the text; a last empty line is not counted, an empty pane has none.
    int LineCount() const;
    // Line `index` (from 0) without its break, cut to its first MaxLineLength characters.
    QString Line(int index) const;
    // The whole text, lines ended by LF; the last line has a break only when one was given.
    const QString& Text() const { return text_; }
    // Replaces the text; CR LF and a lone CR become LF. The caret goes to the start.
    void SetText(const QString& text);
    void Clear();
    // Appends a new last line; line breaks in `text` make several lines. Not hindered by
    // the read-only flag.
    void Append(const QString& text);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    void setReadOnly(bool readOnly) { SetReadOnly(readOnly); }

    void SelectAll();
    QString SelectedText() const;
    // Puts the selection on the system clipboard as plain text and removes it from the pane.
    // Returns false, leaving the pane as it was, when the clipboard did not take the text
    // or the pane is read-only.
    bool CutToClipboard();
    // Replaces the selection by the clipboard's text; nothing when it holds no text or the
    // pane is read-only.
    void PasteFromClipboard();
    // Puts the selection on the system clipboard; nothing when none.
    void CopyToClipboard() const;

    // Replaces the text with the file's, read by ReadScriptFile (platform/base/ScriptFile.h).
    // Raises Exception "Cannot open file \"path\". reason", "Cannot read file \"path\". reason"
    // or "Text exceeds memo capacity"; the pane keeps its text then.
    void LoadFromFile(const QString& path);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Blocks are the pieces between breaks; an empty text or one ending in a break has an
    // empty last block, which is no line.
    int BlockCount() const { return static_cast<int>(starts_.size()); }
    qsizetype BlockStart(int block) const { return starts_[block]; }
    qsizetype BlockLength(int block) const;
    int BlockAt(qsizetype position) const;
    void Reindex();
    // Makes `text`, its breaks already LF, the whole text, with the caret and view at its start.
    void TakeText(QString text);
    void Replace(qsizetype from, qsizetype to, const QString& text);

    QTextLayout& LayoutOf(int block) const;
    void ForgetLayoutsFrom(int block) const;
    int LineHeight() const;
    int VisibleLines() const;
    qsizetype PositionAt(QPoint viewportPoint) const;
    // The place in `block` nearest to `x`, and the x of a place, both from the line's left end.
    qsizetype PositionIn(int block, qreal x) const;
    qreal XOf(qsizetype position) const;
    // The place one character on or back; a surrogate pair is one character.
    qsizetype NextPosition(qsizetype position) const;
    qsizetype PreviousPosition(qsizetype position) const;
    void SetSelection(qsizetype anchor, qsizetype caret);
    // Keys that move the caret of a pane the user may edit; false for other keys.
    bool MoveCaret(QKeyEvent* e);
    void Type(const QString& text);
    void EraseBackward();
    void EraseForward();
    QRect CaretRect() const;
    void EnsureCaretVisible();
    void ScheduleScrollUpdate();
    void UpdateScrollBars();

    QString text_;
    std::vector<qsizetype> starts_{0};
    qsizetype longestBlock_ = 0;  // in code units, for the sideways scroll range
    bool readOnly_ = false;
    qsizetype anchor_ = 0, caret_ = 0;
    bool selecting_ = false;
    bool scrollUpdatePending_ = false;
    // Whether the view keeps to the end while lines are appended; decided at the first one.
    std::optional<bool> followEnd_;
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> layouts_;
    mutable int widestLaidOut_ = 0;
};
