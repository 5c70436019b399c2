#pragma once
// File > Open in Browser: the planet document's web page (index.html, the
// page geoweave writes) in a folder of its own under the system's temporary
// folder, handed to the desktop's browser. The page is written through
// exportPlanet, so it gets the progress window and the run's guarantees;
// the folder stays after Terravox ends, since the browser may read the page
// later.
#include <QString>
#include <QUrl>

#include <functional>

class CTerravoxDoc;
class QWidget;

// Starts a browser on a URL: empty when it started, otherwise why not.
using UrlOpener = std::function<QString(const QUrl& url)>;

// The browser of the environment: each command of $BROWSER in turn (a list
// separated by colons, as other programs read it; "%s" in a command stands
// for the URL, which is otherwise added at the end, and "%%" for "%"), or
// xdg-open when $BROWSER is unset or empty. A command has started the
// browser when it runs for BrowserStartSeconds or ends in that time with
// status 0; one that cannot be started, or ends early with another status
// or a crash, has failed, and its reason is the system's error or what it
// wrote to its standard error. The interface waits that long at most; a
// browser that goes on running is left to run, after Terravox too.
UrlOpener browserOpener();
inline constexpr int BrowserStartSeconds = 2;

// Writes the page and opens it with opener. What the status bar says
// ("Opened /tmp/terravox-page-Ab12Cd/index.html in the browser"), or empty
// after a message box has said what went wrong, with the opener's reason
// when the browser failed.
QString runOpenInBrowser(QWidget* parent, CTerravoxDoc* document, const UrlOpener& opener);
