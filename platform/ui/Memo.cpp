/*
 * Keeps a text pane's content as one string with the start offset of each line, and builds a Qt
 * layout for a line when it is painted, clicked or holds the caret. Text comes in through SetText,
 * LoadFromFile and Append, while typing, pasting and cutting go through Replace, which patches the
 * offsets in place. Each change has to bring offsets, cached layouts and scroll ranges back into
 * step, at once through Reindex or queued through ScheduleScrollUpdate. Painting, hit testing and
 * caret placement all read that shared state. The selection lies between anchor_ and caret_,
 * offsets that may stand in either order.
 */
#include "platform/ui/Memo.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/base/Exception.h"
#include "platform/base/ScriptFile.h"

namespace {

constexpr int kMargin = 4;           // around the text, as Qt's own text panes keep it
constexpr size_t kMaxLayouts = 512;  // lines kept laid out; a pane shows a few dozen
constexpr qreal kTabStop = 80;

// What a line shows: the layout would break a line at these, where the pane keeps one line.
QString Displayed(QString line) {
    // One code unit is swapped for one, so cursor positions in the layout stay equal to offsets
    // within the block.
    for (QChar& c : line)
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar::ReplacementCharacter;
    return line;
}

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Assistive technology reads a pane's text as it reads a text box's.
class AccessibleMemo : public QAccessibleWidget {
public:
    explicit AccessibleMemo(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Memo().Text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = Memo().ReadOnly();
        s.editable = !s.readOnly;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

private:
    // The cast holds because MemoAccessibility builds this interface for a TMemo and nothing else.
    const TMemo& Memo() const { return *static_cast<const TMemo*>(widget()); }
};

// Qt asks each installed factory by class name; null leaves the object to the others.
QAccessibleInterface* MemoAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("TMemo") && object && object->isWidgetType())
        return new AccessibleMemo(static_cast<TMemo*>(object));
    return nullptr;
}

}  // namespace

// Both bars are always on, so a new scroll range cannot show or hide one and thereby resize the
// viewport.
TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The static initialiser runs once per process, with the first pane built, so the factory is
    // not installed again for each pane.
    static const bool accessible = (QAccessible::installFactory(MemoAccessibility), true);
    (void)accessible;
    UpdateScrollBars();
}

// Defined here, not in the header, because destroying the cached layouts needs the full
// QTextLayout type, which the header only declares.
TMemo::~TMemo() = default;

// A block followed by another ends one before the next start, which leaves out its LF; the last
// runs to the end of the text. For "ab\nc" the starts are 0 and 3, giving lengths 3-1-0=2 and
// 4-3=1.
qsizetype TMemo::BlockLength(int block) const {
    const qsizetype end = block + 1 < BlockCount() ? starts_[block + 1] - 1 : text_.size();
    return end - starts_[block];
}

// Finds the last block starting at or before `position`. With starts 0 and 3, position 2 (just
// before the break) is in block 0 and position 3 in block 1. The first start is always 0, so a
// position from 0 up gives a valid index.
int TMemo::BlockAt(qsizetype position) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<int>(it - starts_.begin()) - 1;
}

// Rebuilds everything derived from text_, whose breaks must already be LF. The starts are
// collected aside and moved in at the end, so when memory runs out on the way starts_ still
// describes the former text; LoadFromFile relies on Clear to repair that.
void TMemo::Reindex() {
    std::vector<qsizetype> starts{0};
    qsizetype longest = 0;
    for (qsizetype at = text_.indexOf(u'\n'); at >= 0; at = text_.indexOf(u'\n', at + 1)) {
        longest = std::max(longest, at - starts.back());
        starts.push_back(at + 1);
    }
    longestBlock_ = std::max(longest, text_.size() - starts.back());
    starts_ = std::move(starts);
    layouts_.clear();
    widestLaidOut_ = 0;
    // At once: lines appended next decide by the new range whether the view follows them.
    UpdateScrollBars();
}

// The last block counts only when it holds text: "a\n" has two blocks and one line, "a\n\n" three
// blocks and two lines, an empty text one block and no line.
int TMemo::LineCount() const {
    const int blocks = BlockCount();
    return BlockLength(blocks - 1) == 0 ? blocks - 1 : blocks;
}

// The check is against blocks, not LineCount, so the empty last block can be read too and gives an
// empty string.
QString TMemo::Line(int index) const {
    if (index < 0 || index >= BlockCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    const qsizetype start = BlockStart(index);
    const qsizetype length = BlockLength(index);
    qsizetype cut = std::min(length, MaxLineLength);
    // Never leave half of a surrogate pair at the end.
    if (length > MaxLineLength && text_.at(start + cut - 1).isHighSurrogate()) --cut;
    return text_.mid(start, cut);
}

void TMemo::SetText(const QString& text) {
    TakeText(UnifyBreaks(text));
}

void TMemo::TakeText(QString text) {
    text_ = std::move(text);
    anchor_ = caret_ = 0;
    // Must be dropped before Reindex, whose scroll update would otherwise still act on a pending
    // wish to follow the end.
    followEnd_.reset();
    Reindex();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void TMemo::Clear() {
    SetText(QString());
}

// Adds at the end without touching caret or selection, whose offsets stay valid since nothing
// before them moves. Text "x" plus "a" gives "x\na\n"; a further "b" fills the empty last block,
// giving "x\na\nb\n". The first call of a batch sets followEnd_, and it holds until
// UpdateScrollBars has used it.
void TMemo::Append(const QString& text) {
    if (!followEnd_) {
        // Whether the view follows the new lines is decided by where it stood before them.
        const QScrollBar* bar = verticalScrollBar();
        followEnd_ = bar->value() >= bar->maximum();
    }
    const int last = BlockCount() - 1;
    if (BlockLength(last) > 0) {
        text_ += u'\n';
        starts_.push_back(text_.size());
    }
    layouts_.erase(last);  // the only line whose text an append can change
    const qsizetype from = text_.size();
    text_ += UnifyBreaks(text);
    // Every appended line ends with a break, so an appended empty line still counts.
    text_ += u'\n';
    // Scans just the new part. At this point the last start equals `from`, so the first length
    // measured is that of the first new line.
    for (qsizetype at = text_.indexOf(u'\n', from); at >= 0; at = text_.indexOf(u'\n', at + 1)) {
        longestBlock_ = std::max(longestBlock_, at - starts_.back());
        starts_.push_back(at + 1);
    }
    ScheduleScrollUpdate();
}

void TMemo::SelectAll() {
    SetSelection(0, text_.size());
}

QString TMemo::SelectedText() const {
    const qsizetype from = std::min(anchor_, caret_);
    return text_.mid(from, std::max(anchor_, caret_) - from);
}

void TMemo::CopyToClipboard() const {
    if (anchor_ != caret_) QGuiApplication::clipboard()->setText(SelectedText());
}

// An empty selection counts as success, since there is nothing that could be lost.
bool TMemo::CutToClipboard() {
    if (readOnly_) return false;
    if (anchor_ == caret_) return true;
    const QString selected = SelectedText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(selected, QClipboard::Clipboard);
    // Remove the text only once the clipboard holds it, or the script would be lost.
    if (clipboard->text(QClipboard::Clipboard) != selected) return false;
    Replace(std::min(anchor_, caret_), std::max(anchor_, caret_), QString());
    return true;
}

void TMemo::PasteFromClipboard() {
    if (readOnly_) return;
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty()) return;
    Replace(std::min(anchor_, caret_), std::max(anchor_, caret_), UnifyBreaks(text));
}

// Puts `text` in place of the stretch from `from` to `to`, where 0 <= from <= to <= size, and
// leaves the caret behind it with nothing selected. The breaks in `text` must be LF already.
// Callers that need the caret in view call EnsureCaretVisible afterwards.
void TMemo::Replace(qsizetype from, qsizetype to, const QString& text) {
    // An empty pane meets this condition as well, so its first typed character takes this path.
    if (from == 0 && to == text_.size()) {
        // A whole script pasted in place of all: share the clipboard's text, no copy of it.
        text_ = text;
        anchor_ = caret_ = text_.size();
        Reindex();
        return;
    }
    // Example: in "ab\ncd\nef", with starts 0, 3, 6, replacing 1 to 4 by "X" gives first 0, last 1
    // and delta 1-3=-2. Start 3 is erased because its break is gone, and 6 moves to 4, which is
    // where "ef" begins in "aXd\nef".
    const int first = BlockAt(from);
    const int last = BlockAt(to);
    text_.replace(from, to - from, text);
    // The blocks after the change keep their breaks, only moved.
    std::vector<qsizetype> added;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        added.push_back(from + at + 1);
    const qsizetype delta = text.size() - (to - from);
    // `after` stays valid until the insert, because shifting the later starts in place does not
    // reallocate the vector.
    const auto after = starts_.erase(starts_.begin() + first + 1, starts_.begin() + last + 1);
    for (auto it = after; it != starts_.end(); ++it) *it += delta;
    starts_.insert(after, added.begin(), added.end());
    const int changedTo = first + static_cast<int>(added.size());
    // The maximum can only grow here; a shortened line leaves it as it was until Reindex measures
    // every block again.
    for (int block = first; block <= changedTo; ++block)
        longestBlock_ = std::max(longestBlock_, BlockLength(block));
    // Layouts are cached by block number, and blocks after the change may have been renumbered, so
    // theirs go too, even where the text is the same.
    ForgetLayoutsFrom(first);
    anchor_ = caret_ = from + text.size();
    ScheduleScrollUpdate();
    viewport()->update();
}

// The file is read in full before the pane is touched, so a failure to read leaves the old text.
// An empty result means the text is over Capacity.
void TMemo::LoadFromFile(const QString& path) {
    std::optional<QString> text;
    try {
        text = ReadScriptFile(path, Capacity);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Out of memory"));
    }
    if (!text) throw Exception(QStringLiteral("Text exceeds memo capacity"));
    // TakeText does not convert breaks, so ReadScriptFile has to deliver LF. If memory runs out
    // here, text_ may already be the new text while starts_ belongs to the old one; clearing makes
    // the two agree again before the error is raised.
    try {
        TakeText(std::move(*text));
    } catch (const std::bad_alloc&) {
        Clear();
        throw Exception(QStringLiteral("Out of memory"));
    }
}

// ---- view ----------------------------------------------------------------------------------

int TMemo::LineHeight() const {
    // At least 1, because VisibleLines and PositionAt divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

// Counts whole lines: height 100 and line height 16 give (100-4)/16=6. The minimum of 1 keeps page
// moves going in a very low pane.
int TMemo::VisibleLines() const {
    return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

// Returns the cached layout or builds it. A full cache is emptied as a whole, so a returned
// reference must not be held across a call for another block.
QTextLayout& TMemo::LayoutOf(int block) const {
    if (const auto found = layouts_.find(block); found != layouts_.end()) return *found->second;
    if (layouts_.size() >= kMaxLayouts) layouts_.clear();
    auto layout = std::make_unique<QTextLayout>(
        Displayed(text_.mid(BlockStart(block), BlockLength(block))), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setPosition(QPointF(0, 0));
    layout->endLayout();
    const int width = static_cast<int>(std::ceil(layout->maximumWidth()));
    // A wider line than any before extends the sideways range. The update is queued because this
    // can run in the middle of painting, when the scroll values must not change.
    if (width > widestLaidOut_) {
        widestLaidOut_ = width;
        const_cast<TMemo*>(this)->ScheduleScrollUpdate();
    }
    return *layouts_.emplace(block, std::move(layout)).first->second;
}

void TMemo::ForgetLayoutsFrom(int block) const {
    std::erase_if(layouts_, [block](const auto& entry) { return entry.first >= block; });
}

void TMemo::ScheduleScrollUpdate() {
    if (scrollUpdatePending_) return;
    scrollUpdatePending_ = true;
    // Once per return of the event loop, not once per appended line.
    const auto update = [this] { UpdateScrollBars(); };
    // With `this` as context, Qt drops the queued call if the pane is destroyed first. When a
    // paint has already done the update, the call simply repeats it.
    QMetaObject::invokeMethod(this, update, Qt::QueuedConnection);
}

void TMemo::UpdateScrollBars() {
    scrollUpdatePending_ = false;
    const int visible = VisibleLines();
    QScrollBar* v = verticalScrollBar();
    // The vertical value is the number of the top block: 100 blocks with 30 visible give a range
    // of 0 to 70.
    v->setRange(0, std::max(0, BlockCount() - visible));
    v->setPageStep(visible);
    v->setSingleStep(1);
    // Has to follow setRange, since it needs the new maximum. Resetting the flag lets the next
    // Append decide afresh.
    if (followEnd_.value_or(false)) v->setValue(v->maximum());
    followEnd_.reset();

    // Lines not laid out yet count by their length, so a long line can be reached before
    // it was shown.
    const qint64 estimate = static_cast<qint64>(longestBlock_) * fontMetrics().averageCharWidth();
    // Computed in 64 bits and capped at half the int range, so the cast and later sums with the
    // scroll value do not overflow. For 1000 units at 8 pixels this is 8008, and a 600-pixel
    // viewport leaves a range up to 7408.
    const qint64 width = std::min<qint64>(std::max<qint64>(estimate, widestLaidOut_) + 2 * kMargin,
                                          std::numeric_limits<int>::max() / 2);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max<int>(0, static_cast<int>(width) - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    viewport()->update();
}

void TMemo::paintEvent(QPaintEvent*) {
    // A queued update may still be waiting; running it now makes the lines drawn match the current
    // text and follow position.
    if (scrollUpdatePending_) UpdateScrollBars();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = LineHeight();
    const qreal x = kMargin - horizontalScrollBar()->value();
    const qsizetype selectionFrom = std::min(anchor_, caret_);
    const qsizetype selectionTo = std::max(anchor_, caret_);
    const QBrush highlight = palette().brush(QPalette::Highlight);
    int y = kMargin;
    for (int block = verticalScrollBar()->value(); block < BlockCount() && y < viewport()->height();
         ++block, y += height) {
        QTextLayout& layout = LayoutOf(block);
        const qsizetype start = BlockStart(block);
        const qsizetype length = BlockLength(block);
        QList<QTextLayout::FormatRange> selection;
        // Includes a block where just the break is selected. For "ab\ncd" with 1 to 4 selected,
        // block 0 gets start 1, length min(4,2)-0-1=1 and the filled break, and block 1 gets start
        // 0, length min(4,5)-3=1.
        if (selectionFrom < selectionTo && selectionFrom <= start + length && selectionTo > start) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(std::max<qsizetype>(selectionFrom - start, 0));
            range.length =
                static_cast<int>(std::min(selectionTo, start + length) - start) - range.start;
            range.format.setBackground(highlight);
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selection << range;
            if (selectionTo > start + length && layout.lineCount() > 0) {
                // The line's break is selected as well.
                const qreal end = layout.lineAt(0).cursorToX(static_cast<int>(length));
                painter.fillRect(QRectF(x + end, y, fontMetrics().horizontalAdvance(u' '), height),
                                 highlight);
            }
        }
        layout.draw(&painter, QPointF(x, y), selection);
    }
    if (!readOnly_ && hasFocus()) painter.fillRect(CaretRect(), palette().color(QPalette::Text));
}

void TMemo::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void TMemo::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    // Cached layouts carry the old font, and line height and character width change with it.
    if (e->type() == QEvent::FontChange) {
        layouts_.clear();
        widestLaidOut_ = 0;
        UpdateScrollBars();
    }
}

// Nothing is shifted on screen; paintEvent reads the scroll values itself and redraws from the new
// top line.
void TMemo::scrollContentsBy(int, int) {
    viewport()->update();
}

qsizetype TMemo::PositionAt(QPoint point) const {
    // Rounds down rather than towards zero, so points above the first line give the block before
    // the top one. With margin 4 and line height 16, y=0 gives floor(-0.25)=-1; a truncating
    // division would give 0.
    const int block = verticalScrollBar()->value() +
                      static_cast<int>(std::floor(double(point.y() - kMargin) / LineHeight()));
    if (block < 0) return 0;
    if (block >= BlockCount()) return text_.size();
    return PositionIn(block, point.x() - kMargin + horizontalScrollBar()->value());
}

qsizetype TMemo::PositionIn(int block, qreal x) const {
    const QTextLayout& layout = LayoutOf(block);
    if (layout.lineCount() == 0) return BlockStart(block);
    return BlockStart(block) +
           std::clamp<qsizetype>(layout.lineAt(0).xToCursor(x), 0, BlockLength(block));
}

qreal TMemo::XOf(qsizetype position) const {
    const int block = BlockAt(position);
    const QTextLayout& layout = LayoutOf(block);
    return layout.lineCount() > 0
               ? layout.lineAt(0).cursorToX(static_cast<int>(position - BlockStart(block)))
               : 0;
}

qsizetype TMemo::NextPosition(qsizetype position) const {
    if (position >= text_.size()) return text_.size();
    ++position;
    if (position < text_.size() && text_.at(position).isLowSurrogate() &&
        text_.at(position - 1).isHighSurrogate())
        ++position;
    return position;
}

qsizetype TMemo::PreviousPosition(qsizetype position) const {
    if (position <= 0) return 0;
    --position;
    if (position > 0 && text_.at(position).isLowSurrogate() &&
        text_.at(position - 1).isHighSurrogate())
        --position;
    return position;
}

// Clamps both ends and repaints on a real change, but does not scroll; key handling calls
// EnsureCaretVisible for that.
void TMemo::SetSelection(qsizetype anchor, qsizetype caret) {
    anchor = std::clamp<qsizetype>(anchor, 0, text_.size());
    caret = std::clamp<qsizetype>(caret, 0, text_.size());
    if (anchor == anchor_ && caret == caret_) return;
    anchor_ = anchor;
    caret_ = caret;
    viewport()->update();
}

void TMemo::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

// The order of the tests matters. In an editable pane MoveCaret takes the navigation keys in its
// table first, so the scrolling branches further down mainly serve a read-only pane, where the
// same keys move the view instead of a caret.
void TMemo::keyPressEvent(QKeyEvent* e) {
    const bool editable = !readOnly_;
    if (e == QKeySequence::SelectAll) {
        SelectAll();
    } else if (e == QKeySequence::Copy) {
        CopyToClipboard();
    } else if (editable && e == QKeySequence::Cut) {
        CutToClipboard();
        EnsureCaretVisible();
    } else if (editable && e == QKeySequence::Paste) {
        PasteFromClipboard();
        EnsureCaretVisible();
    } else if (editable && MoveCaret(e)) {
        EnsureCaretVisible();
    } else if (editable && e->key() == Qt::Key_Backspace) {
        EraseBackward();
    } else if (editable && e->key() == Qt::Key_Delete) {
        EraseForward();
    } else if (editable && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        Type(QStringLiteral("\n"));
    } else if (editable && !e->text().isEmpty() && e->text().front().isPrint() &&
               !(e->modifiers() & Qt::ControlModifier)) {
        Type(e->text());
    } else if (e == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    } else if (e == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else if (e->key() == Qt::Key_Home && e->modifiers() == Qt::NoModifier) {
        horizontalScrollBar()->setValue(0);
    } else if (e->key() == Qt::Key_End && e->modifiers() == Qt::NoModifier) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    } else {
        // Arrows and page keys scroll; everything else goes to the window.
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

bool TMemo::MoveCaret(QKeyEvent* e) {
    using K = QKeySequence;
    enum class To {
        NextChar,
        PreviousChar,
        NextLine,
        PreviousLine,
        LineStart,
        LineEnd,
        Start,
        End,
        NextPage,
        PreviousPage
    };
    struct Move {
        // `move` drops the selection; `select` moves the caret and leaves the anchor.
        K::StandardKey move, select;
        To to;
    };
    static constexpr Move kMoves[] = {
        {K::MoveToNextChar, K::SelectNextChar, To::NextChar},
        {K::MoveToPreviousChar, K::SelectPreviousChar, To::PreviousChar},
        {K::MoveToNextLine, K::SelectNextLine, To::NextLine},
        {K::MoveToPreviousLine, K::SelectPreviousLine, To::PreviousLine},
        {K::MoveToStartOfLine, K::SelectStartOfLine, To::LineStart},
        {K::MoveToEndOfLine, K::SelectEndOfLine, To::LineEnd},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, To::Start},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, To::End},
        {K::MoveToNextPage, K::SelectNextPage, To::NextPage},
        {K::MoveToPreviousPage, K::SelectPreviousPage, To::PreviousPage},
    };
    const Move* move = std::find_if(std::begin(kMoves), std::end(kMoves),
                                    [e](const Move& m) { return e == m.move || e == m.select; });
    if (move == std::end(kMoves)) return false;

    const int block = BlockAt(caret_);
    // Up and down keep the caret's place across the line, as far as the other line reaches.
    auto sameXIn = [&](int other) {
        // The clamp lets a page move past either end stop in the first or last block: from block
        // 3, ten lines up gives -7, hence block 0.
        return PositionIn(std::clamp(other, 0, BlockCount() - 1), XOf(caret_));
    };
    qsizetype to = caret_;
    switch (move->to) {
        case To::NextChar:
            to = NextPosition(caret_);
            break;
        case To::PreviousChar:
            to = PreviousPosition(caret_);
            break;
        case To::NextLine:
            to = block + 1 < BlockCount() ? sameXIn(block + 1) : text_.size();
            break;
        case To::PreviousLine:
            to = block > 0 ? sameXIn(block - 1) : 0;
            break;
        case To::LineStart:
            to = BlockStart(block);
            break;
        case To::LineEnd:
            to = BlockStart(block) + BlockLength(block);
            break;
        case To::Start:
            to = 0;
            break;
        case To::End:
            to = text_.size();
            break;
        case To::NextPage:
            to = sameXIn(block + VisibleLines());
            break;
        case To::PreviousPage:
            to = sameXIn(block - VisibleLines());
            break;
    }
    // Keeping the anchor extends the selection; setting it to the new place as well empties it.
    SetSelection(e == move->select ? anchor_ : to, to);
    return true;
}

// Replaces the selection, or inserts at the caret when there is none; an empty `text` therefore
// deletes.
void TMemo::Type(const QString& text) {
    Replace(std::min(anchor_, caret_), std::max(anchor_, caret_), text);
    EnsureCaretVisible();
}

void TMemo::EraseBackward() {
    // With nothing selected, the character before the caret becomes the selection for Type to
    // delete. At the start of the text both ends stay 0 and nothing is removed.
    if (anchor_ == caret_) anchor_ = PreviousPosition(caret_);
    Type(QString());
}

void TMemo::EraseForward() {
    if (anchor_ == caret_) anchor_ = NextPosition(caret_);
    Type(QString());
}

// In viewport coordinates, so it lies outside the viewport when the caret is scrolled out of view.
QRect TMemo::CaretRect() const {
    return QRect(kMargin - horizontalScrollBar()->value() + static_cast<int>(XOf(caret_)),
                 kMargin + (BlockAt(caret_) - verticalScrollBar()->value()) * LineHeight(), 1,
                 LineHeight());
}

void TMemo::EnsureCaretVisible() {
    // Replace only queues the update; without the new ranges set here, the bars would hold the
    // values below to the old maximum.
    UpdateScrollBars();
    const int block = BlockAt(caret_);
    QScrollBar* v = verticalScrollBar();
    if (block < v->value()) v->setValue(block);
    // Makes the caret's line the last whole one: caret block 12 with ten lines visible gives a top
    // of 12-10+1=3.
    if (block >= v->value() + VisibleLines()) v->setValue(block - VisibleLines() + 1);
    const QRect caret = CaretRect();
    QScrollBar* h = horizontalScrollBar();
    // Puts the caret exactly on the margin: scrolled by 100 with the caret 76 into the line, left
    // is 4-100+76=-20 and the new value 100-20-4=76.
    if (caret.left() < kMargin) h->setValue(h->value() + caret.left() - kMargin);
    if (caret.right() > viewport()->width() - kMargin)
        h->setValue(h->value() + caret.right() - viewport()->width() + kMargin);
}

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
    // Just committed text goes in; a composition still in progress leaves the pane unchanged.
    if (!readOnly_ && !e->commitString().isEmpty()) Type(e->commitString());
    e->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) return CaretRect();
    if (query == Qt::ImEnabled) return !readOnly_;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TMemo::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const qsizetype at = PositionAt(e->position().toPoint());
    // Shift keeps the anchor, so the click extends the selection from there.
    SetSelection(e->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    selecting_ = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
    // The button state is checked too, so a release the pane did not get does not leave it
    // selecting.
    if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->position().toPoint();
    // Dragging past an edge scrolls that way.
    if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (at.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (at.x() > viewport()->width())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Read after the scroll steps, so the selection reaches the line that has just come into view.
    SetSelection(anchor_, PositionAt(at));
}

void TMemo::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The separate mouse selection exists on some platforms, such as X11; elsewhere
    // supportsSelection is false.
    if (anchor_ != caret_ && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const qsizetype at = PositionAt(e->position().toPoint());
    const int block = BlockAt(at);
    const qsizetype start = BlockStart(block);
    const qsizetype end = start + BlockLength(block);
    // Widens both ways within the line: in "foo_bar baz" a double click at 5 selects 0 to 7.
    // Between two non-word characters the selection stays empty and just the caret moves.
    qsizetype from = at, to = at;
    while (from > start && IsWordCharacter(text_.at(from - 1))) --from;
    while (to < end && IsWordCharacter(text_.at(to))) ++to;
    SetSelection(from, to);
    // Ends the drag begun by the first press, so moving the mouse with the button still down keeps
    // the word selected.
    selecting_ = false;
}

// Offers what a read-only pane allows as well. The menu lives on the stack, which works because
// exec returns only once it is closed.
void TMemo::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, &TMemo::CopyToClipboard);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(anchor_ != caret_);
    QAction* all = menu.addAction(tr("Select All"), this, &TMemo::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text_.isEmpty());
    menu.exec(e->globalPos());
}
