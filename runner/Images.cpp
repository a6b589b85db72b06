/*
 * Paints the window's small images and the program icon at run time. Draw prepares a transparent
 * pixmap and lends its painter to a callback; Cylinder, Triangle, Book and QuestionMark are the
 * shapes those callbacks share. MainImageList returns the images by position, and runner/Main.cpp
 * picks them by fixed index, so their order is part of the contract.
 */
#include "runner/Images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// Each image gets a painter of its own, so pens and brushes set by one callback do not carry over
// to the next image.
QIcon Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    // A new pixmap starts with undefined content, so it must be filled before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
    return QIcon(pixmap);
}

// A database cylinder, the motif of the connection images.
void Cylinder(QPainter& p, QColor body) {
    // The body comes first; the two ellipses then paint over its straight top and bottom edges,
    // which makes the box look round.
    p.setPen(Qt::black);
    p.setBrush(body);
    p.drawRect(3, 4, 9, 9);
    p.drawEllipse(3, 1, 9, 5);
    p.drawEllipse(3, 11, 9, 4);
}

void Triangle(QPainter& p, QColor colour) {
    QPainterPath path;
    path.moveTo(4, 2);
    path.lineTo(13, 8);
    path.lineTo(4, 14);
    // Filling would close the shape by itself, but the outline would lack its left side.
    path.closeSubpath();
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawPath(path);
}

void Book(QPainter& p, QColor cover) {
    p.setPen(Qt::black);
    p.setBrush(cover);
    p.drawRect(3, 2, 10, 12);
    // The pen stays white after this, so whatever is drawn on top of the book has to set its own.
    p.setPen(Qt::white);
    p.drawLine(5, 5, 11, 5);
    p.drawLine(5, 8, 11, 8);
}

void QuestionMark(QPainter& p, QColor colour) {
    QFont f = p.font();
    // A size in pixels, not points, keeps the glyph within the 16 x 16 box at any screen
    // resolution.
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

// Add new images at the end: one put in between would shift the later indexes, such as 12 for Exit
// and 13 for Open in the main window.
QList<QIcon> MainImageList() {
    return {
        Draw(16,
             [](QPainter& p) {  // 0 connect
                 Cylinder(p, QColor(0, 160, 0));
             }),
        Draw(16,
             [](QPainter& p) {  // 1 disconnect
                 Cylinder(p, QColor(160, 160, 160));
                 // Set after Cylinder, which leaves a black pen behind.
                 p.setPen(QPen(Qt::red, 2));
                 p.drawLine(2, 2, 14, 14);
             }),
        Draw(16, [](QPainter& p) { Triangle(p, QColor(0, 170, 0)); }),  // 2 run
        Draw(16, [](QPainter& p) { QuestionMark(p, Qt::blue); }),       // 3 help
        Draw(16,
             [](QPainter& p) {  // 4 stop
                 p.setPen(Qt::black);
                 p.setBrush(Qt::red);
                 p.drawRect(3, 3, 10, 10);
             }),
        Draw(16,
             [](QPainter& p) {  // 5 save
                 p.setPen(Qt::black);
                 p.setBrush(QColor(0, 0, 128));
                 p.drawRect(2, 2, 12, 12);
                 p.setBrush(Qt::white);
                 p.drawRect(4, 2, 8, 5);
             }),
        Draw(16,
             [](QPainter& p) {  // 6 new sheet
                 p.setPen(Qt::black);
                 p.setBrush(Qt::white);
                 p.drawRect(3, 1, 10, 14);
             }),
        Draw(16,
             [](QPainter& p) {  // 7 table
                 p.setPen(Qt::black);
                 p.setBrush(Qt::white);
                 p.drawRect(1, 3, 14, 10);
                 p.drawLine(1, 6, 15, 6);
                 p.drawLine(6, 3, 6, 13);
             }),
        Draw(16,
             [](QPainter& p) {  // 8 refresh
                 p.setPen(QPen(QColor(0, 120, 0), 2));
                 // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
                 // The arc starts at 30 degrees and runs for 300, to 330, which leaves a gap of 60
                 // degrees on the right.
                 p.drawArc(3, 3, 10, 10, 30 * 16, 300 * 16);
             }),
        Draw(16, [](QPainter& p) { Book(p, QColor(0, 0, 160)); }),  // 9 help book
        Draw(16,
             [](QPainter& p) {  // 10 information
                 p.setPen(Qt::black);
                 p.setBrush(QColor(255, 255, 160));
                 p.drawEllipse(1, 1, 13, 13);
                 p.drawLine(7, 6, 7, 11);
                 p.drawPoint(7, 4);
             }),
        Draw(16,
             [](QPainter& p) {  // 11 help contents
                 Book(p, QColor(128, 0, 0));
                 QuestionMark(p, Qt::yellow);
             }),
        Draw(16,
             [](QPainter& p) {  // 12 exit: a door
                 p.setPen(Qt::black);
                 p.setBrush(QColor(150, 90, 30));
                 p.drawRect(4, 1, 8, 14);
                 p.setBrush(Qt::yellow);
                 p.drawRect(10, 8, 1, 1);
             }),
        Draw(16,
             [](QPainter& p) {  // 13 open: a folder
                 p.setPen(Qt::black);
                 p.setBrush(QColor(230, 200, 60));
                 p.drawRect(1, 4, 14, 10);
                 // The tab's lower edge lies at y = 4, on the folder's top edge, so the two share
                 // one line.
                 p.drawRect(1, 2, 6, 2);
             }),
    };
}

QIcon ProgramIcon() {
    return Draw(32, [](QPainter& p) {
        // Only the 16 standard colours.
        p.setPen(Qt::black);
        p.setBrush(Qt::darkBlue);
        p.drawRect(6, 8, 20, 18);
        p.setBrush(Qt::cyan);
        p.drawEllipse(6, 3, 20, 10);
        p.setBrush(Qt::darkBlue);
        p.drawEllipse(6, 21, 20, 9);
        // The cross goes on last, over the finished cylinder, with both strokes meeting at (16,
        // 17). As Draw turns antialiasing off, no blended shades appear and the icon keeps to the
        // colours named here.
        p.setPen(QPen(Qt::yellow, 3));
        p.drawLine(11, 17, 21, 17);
        p.drawLine(16, 12, 16, 22);
    });
}
