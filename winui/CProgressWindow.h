#pragma once
// A small top-most window showing what a long computation is doing: a
// caption with the percentage, one line of text, a bar, an optional Cancel
// button and the elapsed time.
//
// A computation on the user-interface thread calls stepIt()/setPos() and
// then peekAndPump(), which lets the application handle its queued events
// (repaints, moves, clicks) so the program stays alive while it works; one
// on another thread (RunTask.h) steps the window from the interface thread's
// own event loop. Esc during peekAndPump(true), the
// Cancel button and closing the window all cancel: the window hides, and the
// next step shows it again. Whether cancelling stops anything is the caller's
// business.
//
// The window's screen position is kept in the application's settings under
// "Settings"/"X" and "Settings"/"Y"; a saved position off the screen (after a
// display change, say) is replaced by the centre of the screen.
#include <QEventLoop>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// "Elapsed time : 59 secs", "Elapsed time : 1 mins, 1 secs".
QString elapsedTimeText(std::int64_t seconds);

class CProgressWindow : public QWidget {
    Q_OBJECT

public:
    // Seconds since 1970-01-01 UTC.
    using Clock = std::function<std::int64_t()>;

    CProgressWindow(QWidget* parent, const QString& title = QStringLiteral("Progress"), bool smooth = false,
        bool withCancelButton = false);
    // Saves the window's position first.
    ~CProgressWindow() override;

    // The clock of the elapsed-time line, the system's unless one is set;
    // setting one starts the count again from its time now.
    void setClock(Clock newClock);

    void setRange(int lowerBound, int upperBound, int stepSize = 1);
    void setPos(int newPosition);
    void stepIt();
    void setText(const QString& text);          // upper line, at most 511 characters
    void setSecondaryText(const QString& text); // lower line, at most 511 characters
    // Empties both lines, puts the bar back to 0 and forgets a cancel.
    void clear();
    // Handles the events waiting in the queue. Returns true once the window
    // has been cancelled (with cancelOnEsc, Esc pressed anywhere in the
    // application cancels).
    bool peekAndPump(bool cancelOnEsc = true);
    // For a job on another thread while the application's own event loop
    // runs: with on, Esc pressed anywhere in the application cancels.
    void setCancelOnEscape(bool on) { escapeWatched = on; }

    bool isCancelled() const { return cancelled; }
    int position() const { return currentPosition; }
    QString text() const;
    QString secondaryText() const;
    QProgressBar* progressBar() const { return bar; }
    QPushButton* cancelButton() const { return cancelPushButton; }

public slots:
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void pump(bool cancelOnEsc, QEventLoop::ProcessEventsFlags flags);
    void layOutControls();
    void placeWindow();
    QWidget* mainWindow() const;

    int textLines = 2;       // lines the upper text is sized for
    int currentPosition = 0; // bar position, lower..upper
    int lower = 0;           // bar range
    int upper = 100;
    int step = 1;           // increment of one stepIt()
    int range = 100;        // upper - lower
    int lastPercent = 0;    // percentage last shown in the caption
    bool cancelled = false; // set by cancel(), Esc or closing the window
    bool persistentPosition = true;
    bool showElapsed = true;
    bool escapeCancels = false; // true only inside peekAndPump(true)
    bool escapeWatched = false; // see setCancelOnEscape
    Clock clock;                // see setClock
    std::int64_t startTime = 0; // the clock's time at construction or setClock
    QString title;              // caption without the percentage
    QString cancelText = QStringLiteral(" Cancel ");

    QLabel* upperText = nullptr;
    QLabel* lowerText = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancelPushButton = nullptr;
};
