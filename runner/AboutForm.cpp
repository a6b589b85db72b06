#include "runner/AboutForm.h"

#include <QFont>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <algorithm>

#include "platform/ui/Dialogs.h"
#include "runner/FormLayout.h"
#include "ui_AboutForm.h"

QPointer<TfmAbout> fmAbout;

namespace {

// The layout names Windows font families and gives character heights in pixels, which a .ui
// file cannot hold: set the height here and fall back to the nearest installed family.
void UsePixelFont(QWidget* widget, int pixels) {
    QFont font = widget->font();
    QStringList families{font.family()};
    if (font.family() == QLatin1String("Arial")) {
        families << QStringLiteral("Liberation Sans") << QStringLiteral("Arimo");
    } else if (font.family() == QLatin1String("MS Sans Serif")) {
        families << QStringLiteral("Microsoft Sans Serif") << QStringLiteral("Liberation Sans");
    }
    font.setFamilies(families);
    font.setPixelSize(pixels);
    widget->setFont(font);
}

void SizeToText(QLabel* label) {
    label->resize(label->sizeHint());
}

// The maker's logo, 258 x 92: a mast sending radio waves beside the word mark.
QPixmap DrawLogo() {
    QPixmap logo(258, 92);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, logo.height());
    sky.setColorAt(0, QColor(16, 48, 104));
    sky.setColorAt(1, QColor(38, 108, 168));
    painter.fillRect(logo.rect(), sky);

    const QPointF top(38, 34);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(top + QPointF(0, 6), QPointF(38, 76));
    painter.drawLine(QPointF(26, 76), top + QPointF(0, 18));
    painter.drawLine(QPointF(50, 76), top + QPointF(0, 18));
    painter.setBrush(Qt::white);
    painter.drawEllipse(top, 4, 4);
    painter.setBrush(Qt::NoBrush);
    for (const int radius : {11, 18, 25}) {
        painter.setPen(
            QPen(QColor(255, 255, 255, 255 - radius * 5), 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF circle(top.x() - radius, top.y() - radius, 2 * radius, 2 * radius);
        painter.drawArc(circle, -40 * 16, 80 * 16);
        painter.drawArc(circle, 140 * 16, 80 * 16);
    }

    QFont mark;
    mark.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    mark.setPixelSize(27);
    mark.setBold(true);
    mark.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    painter.setFont(mark);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(78, 20, 176, 34), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("BRANNOCH"));
    painter.setPen(QPen(QColor(150, 200, 240), 1));
    painter.drawLine(QPointF(79, 57.5), QPointF(246, 57.5));
    QFont line = mark;
    line.setPixelSize(11);
    line.setBold(false);
    line.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(line);
    painter.setPen(QColor(205, 228, 250));
    painter.drawText(QRectF(79, 61, 176, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("STATION SYSTEMS"));
    return logo;
}

// Version line: the build number is what follows the third "." of the file version, all of
// it (further dots included); with fewer dots there is none.
QString BuildNumber(const QString& fileVersion) {
    qsizetype from = 0;
    for (int dots = 0; dots < 3; ++dots) {
        const qsizetype dot = fileVersion.indexOf(u'.', from);
        if (dot < 0) return {};
        from = dot + 1;
    }
    return fileVersion.mid(from);
}

}  // namespace

TfmAbout::TfmAbout(QWidget* owner)
    : QDialog(owner),
      ui_(BuildLayout<Ui::TfmAbout>(this)),
      Bevel1(ui_->Bevel1),
      AppNameLabel(ui_->AppNameLabel),
      Label3(ui_->Label3),
      btnOK(ui_->btnOK),
      Label4(ui_->Label4),
      lblVersion(ui_->lblVersion),
      Image1(ui_->Image1),
      PartNumberLabel(ui_->PartNumberLabel) {
    // A fixed dialog frame with the system menu and close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(277, 240);
    UsePixelFont(this, 11);
    UsePixelFont(AppNameLabel, 19);
    UsePixelFont(lblVersion, 11);
    Image1->setPixmap(DrawLogo());
    Image1->resize(Image1->pixmap().size());
    SizeToText(Label3);
    SizeToText(Label4);

    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
}

TfmAbout::~TfmAbout() = default;

void TfmAbout::btnOKClick() {
    accept();  // modal result 1
}

void TfmAbout::FormShow() {
    // Both reads come first, so that a failing read leaves the stored caption as it is.
    const QString build = BuildNumber(StVersionInfo1.FileVersion());
    const QString product = StVersionInfo1.ProductVersion();
    lblVersion->setText(QStringLiteral("Version ") + product + QStringLiteral(" (Build ") + build +
                        u')');
}

void TfmAbout::FormClose(TCloseAction& action) {
    action = TCloseAction::caFree;
    fmAbout = nullptr;
}

void TfmAbout::done(int result) {
    TCloseAction action = TCloseAction::caHide;
    Guarded([&] { FormClose(action); });
    if (action == TCloseAction::caNone) return;
    QDialog::done(result);
    // Freed once control is back in the event loop, as the box may still be on the stack.
    if (action == TCloseAction::caFree) deleteLater();
}

void TfmAbout::keyPressEvent(QKeyEvent* event) {
    // OK is no cancel button, so Escape closes nothing.
    if (event->matches(QKeySequence::Cancel)) return;
    QDialog::keyPressEvent(event);
}

void TfmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show from the window system (a restore) is no new showing of the box.
    if (event->spontaneous()) return;

    // Centred on the screen (its owner's, when it has one), not on the owner.
    CentreOnScreen(this);
    // Labels sized to their text take the captions set since the box was created. The part
    // number caption is wider in the installed fonts than the stored layout allowed for, so
    // the part number is kept clear of it.
    SizeToText(PartNumberLabel);
    PartNumberLabel->move(std::max(PartNumberLabel->x(), Label4->geometry().right() + 1),
                          PartNumberLabel->y());

    // As the platform does with a failing show handler: report it and show the box anyway.
    Guarded([this] { FormShow(); });
}

void RunAboutBox(QWidget* owner, const QString& programPath) {
    fmAbout = new TfmAbout(owner);
    try {
        fmAbout->StVersionInfo1.SetFileName(programPath);
        fmAbout->AppNameLabel->setText(QStringLiteral("Keldrow"));
        fmAbout->setWindowTitle(QStringLiteral("About Keldrow Utility"));
        fmAbout->PartNumberLabel->setText(QStringLiteral("XXXX-XXXX"));
        fmAbout->exec();
    } catch (...) {
        delete fmAbout.data();
        throw;
    }
    // Normally empty by now: FormClose emptied it and the box frees itself.
    delete fmAbout.data();
}
