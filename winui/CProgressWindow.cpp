/*
 * Shows a long computation's progress in a fixed-size window and lets the user cancel it. The
 * caller moves the bar with setPos() or stepIt(), which also refresh the caption percentage and
 * the elapsed time, and then pumps the event queue so that clicks and keys get through. The Cancel
 * button, Esc and closing the window all end in cancel(), which sets one flag that stays set until
 * clear(). The flag is only reported, so the caller has to test it. The window's position is read
 * on construction and written back on destruction.
 */
#include "CProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

namespace {
// Client-area geometry, in pixels: a 390-pixel text column inside 15-pixel margins.
constexpr int TextWidth = 390;
constexpr int Margin = 15;
constexpr int BarHeight = 22;
constexpr int ButtonWidth = 100;
constexpr int ButtonHeight = 28;
constexpr int MaxTextLength = 511; // the texts once lived in 512-character buffers

// Uses the same two names that CTerravoxApp sets for the whole application; change them together,
// or the position ends up in a separate store.
QSettings profile()
{
    return QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Terravox"));
}
} // namespace

// The initialisers rely on the member order in the class: clock is declared before startTime,
// which calls it.
CProgressWindow::CProgressWindow(QWidget* parent, const QString& caption, bool smooth, bool withCancelButton)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , clock([] { return QDateTime::currentSecsSinceEpoch(); })
    , startTime(clock())
    , title(caption)
{
    setWindowTitle(title);
    // The window appears without taking the focus, so key presses keep going to other widgets;
    // that is why Esc is caught by a filter on the application.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::BusyCursor);
    setFont(QApplication::font("QMessageBox"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    upperText = new QLabel(this);
    upperText->setTextFormat(Qt::PlainText);
    upperText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lowerText = new QLabel(this);
    lowerText->setTextFormat(Qt::PlainText);
    lowerText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar = new QProgressBar(this);
    bar->setTextVisible(false);
    bar->setRange(lower, upper);
    bar->setValue(0);
    // The style decides whether the bar is drawn in blocks or in one piece;
    // `smooth` is kept for callers that ask for one, and asks nothing of Qt.
    Q_UNUSED(smooth);
    if (withCancelButton) {
        cancelPushButton = new QPushButton(cancelText, this);
        cancelPushButton->setFocusPolicy(Qt::NoFocus);
        connect(cancelPushButton, &QPushButton::clicked, this, &CProgressWindow::cancel);
    }

    layOutControls();
    placeWindow();
    qApp->installEventFilter(this);
    show();
}

CProgressWindow::~CProgressWindow()
{
    qApp->removeEventFilter(this);
    if (persistentPosition) {
        QSettings settings = profile();
        settings.setValue(QStringLiteral("Settings/X"), pos().x());
        settings.setValue(QStringLiteral("Settings/Y"), pos().y());
    }
}

// The height of the upper text is measured from one "M" per line in the current font, so the font
// must be set first.
void CProgressWindow::layOutControls()
{
    QStringList lines;
    for (int i = 0; i < textLines; ++i)
        lines << QStringLiteral("M");
    const QFontMetrics metrics(font());
    const int textHeight
        = metrics.boundingRect(QRect(0, 0, TextWidth - 30, 10000), Qt::AlignLeft | Qt::AlignTop, lines.join('\n'))
              .height();

    const QRect textRect(16, Margin, TextWidth, textHeight);
    // QRect::bottom() is top + height - 1, hence the + 1 to reach the first row below.
    const QRect barRect(16, textRect.bottom() + 1 + Margin, TextWidth, BarHeight);
    const int barBottom = barRect.bottom() + 1;
    const QRect buttonRect(16 + TextWidth - ButtonWidth, barBottom + Margin, ButtonWidth, ButtonHeight);
    const QRect lowerRect(17, barBottom + 19, 274, 24);

    // The 60 is four margins of 15: above the text, between text and bar, between bar and button,
    // and below the button.
    setFixedSize(TextWidth + 30, textHeight + BarHeight + ButtonHeight + 60);
    upperText->setGeometry(textRect);
    bar->setGeometry(barRect);
    lowerText->setGeometry(lowerRect);
    if (cancelPushButton)
        cancelPushButton->setGeometry(buttonRect);
}

void CProgressWindow::placeWindow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenArea = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const auto centre = [&] {
        const QRect area = screen ? screen->availableGeometry() : screenArea;
        move(area.center() - QPoint(width() / 2, height() / 2));
    };
    if (!persistentPosition) {
        centre();
        return;
    }
    const QSettings settings = profile();
    const int x = settings.value(QStringLiteral("Settings/X"), -1).toInt();
    const int y = settings.value(QStringLiteral("Settings/Y"), -1).toInt();
    // A missing entry reads as -1 and so centres the window. On a screen 1920 wide, x = 1919 is
    // still accepted and 1920 is not; only the top left corner is tested.
    if (x < 0 || y < 0 || x >= screenArea.width() || y >= screenArea.height())
        centre();
    else
        move(x, y);
}

QWidget* CProgressWindow::mainWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

QString elapsedTimeText(std::int64_t seconds)
{
    // There is no hours part: 3600 seconds give "60 mins, 0 secs".
    const long long minutes = seconds / 60;
    if (minutes != 0)
        return QString::asprintf("Elapsed time : %lld mins, %lld secs", minutes, static_cast<long long>(seconds % 60));
    return QString::asprintf("Elapsed time : %lld secs", static_cast<long long>(seconds % 60));
}

void CProgressWindow::setClock(Clock newClock)
{
    clock = std::move(newClock);
    // The old start time may come from a clock with another origin, so it can't be kept. The new
    // clock must be callable, as it is called here at once.
    startTime = clock();
}

void CProgressWindow::setRange(int lowerBound, int upperBound, int stepSize)
{
    lower = lowerBound;
    upper = upperBound;
    step = stepSize;
    // setPos() divides by this, so it must change together with the bounds.
    range = upper - lower;
    bar->setRange(lower, upper);
}

void CProgressWindow::setPos(int newPosition)
{
    if (!isVisible())
        show();
    currentPosition = newPosition;
    // The percentage counts from 0, not from `lower`: every caller uses 0..100.
    const int percent = lower < upper ? static_cast<int>(static_cast<long long>(newPosition) * 100 / range) : 0;
    // The caption is rewritten only when the whole percentage changes: in a range of 0 to 300,
    // positions 3, 4 and 5 all give 1.
    if (percent != lastPercent) {
        lastPercent = percent;
        setWindowTitle(QStringLiteral("%1 [%2%]").arg(title).arg(percent));
    }
    if (showElapsed)
        setSecondaryText(elapsedTimeText(clock() - startTime));
    bar->setValue(newPosition);
}

void CProgressWindow::stepIt()
{
    if (!isVisible())
        show();
    setPos(currentPosition + step);
}

void CProgressWindow::setText(const QString& text)
{
    upperText->setText(text.left(MaxTextLength));
}

void CProgressWindow::setSecondaryText(const QString& text)
{
    lowerText->setText(text.left(MaxTextLength));
}

QString CProgressWindow::text() const
{
    return upperText->text();
}

QString CProgressWindow::secondaryText() const
{
    return lowerText->text();
}

void CProgressWindow::clear()
{
    setText(QString());
    setSecondaryText(QString());
    setPos(0);
    cancelled = false;
    currentPosition = 0;
    repaint();
}

bool CProgressWindow::peekAndPump(bool cancelOnEsc)
{
    // Once cancelled, no more events are handled here until clear() resets the flag.
    if (cancelled)
        return true;
    pump(cancelOnEsc, QEventLoop::AllEvents);
    return cancelled;
}

void CProgressWindow::pump(bool cancelOnEsc, QEventLoop::ProcessEventsFlags flags)
{
    // The event filter runs inside processEvents(), so the flag has to be set before that call and
    // dropped after it.
    escapeCancels = cancelOnEsc;
    QCoreApplication::processEvents(flags);
    escapeCancels = false;
}

void CProgressWindow::cancel()
{
    cancelled = true;
    hide();
    if (QWidget* main = mainWindow()) {
        main->raise();
        main->activateWindow();
    }
}

bool CProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((escapeCancels || escapeWatched) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        // Returning true consumes the key, so the widget it was meant for doesn't act on Esc as
        // well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CProgressWindow::closeEvent(QCloseEvent* event)
{
    // The computation still owns this window: closing it only hides it until
    // the next step, as Esc does.
    event->ignore();
    cancel();
}
