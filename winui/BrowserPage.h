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

// Asks the desktop to open a URL; false when it cannot.
using UrlOpener = std::function<bool(const QUrl& url)>;

// QDesktopServices::openUrl.
UrlOpener desktopOpener();

// Writes the page and opens it with opener. What the status bar says
// ("Opened /tmp/terravox-page-Ab12Cd/index.html in the browser"), or empty
// after a message box has said what went wrong.
QString runOpenInBrowser(QWidget* parent, CTerravoxDoc* document, const UrlOpener& opener);
