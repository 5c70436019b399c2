/*
 * Turns a pointer position on a planet's map into coordinates and surface values, and those into
 * one line of text. The probe and the planet it was built for are kept between calls, so moving
 * over one map builds the probe once.
 */
#include "CursorReadout.h"

#include <cmath>

bool CursorReadout::valuesAt(
    const std::shared_ptr<const FinishedPlanet>& planet, QSize mapSize, QPoint pixel, CursorValues& values)
{
    if (!planet)
        return false;
    const MapRequest& map = planet->map();
    const int width = map.mapWidth;
    const int height = map.mapHeight;
    if (mapSize != QSize(width, height) || pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= width || pixel.y() >= height)
        return false;
    // Holding the shared pointer keeps the cached planet alive, so a new planet cannot match it by
    // reusing its address.
    if (probed != planet) {
        probe = std::make_unique<LayerProbe>(planet->shape(), planet->values(), width, height);
        probed = planet;
    }
    const int x = pixel.x();
    // In a 320 x 160 map the top row becomes y = 159, hence latitude -90 + 180 * 159.5 / 160 =
    // 89.4375.
    const int y = height - 1 - pixel.y();
    const SurfacePoint point = probe->at(x, y);
    values.lonDegrees = -180.0 + 360.0 * (x + 0.5) / width;
    values.latDegrees = -90.0 + 180.0 * (y + 0.5) / height;
    values.elevationAboveSea = point.elevation - planet->params().seaLevel;
    values.temperature = point.temperature;
    values.rainfall = point.rainfall;
    return true;
}

QString CursorReadout::text(const CursorValues& values)
{
    // The letter carries the sign: -12.5 reads 12.50 S, and zero takes the positive letter.
    const auto degrees = [](double value, char positive, char negative) {
        return QStringLiteral("%1\u00B0 %2")
            .arg(std::abs(value), 0, 'f', 2)
            .arg(QChar(value < 0 ? negative : positive));
    };
    const float height = values.elevationAboveSea;
    return QStringLiteral("%1, %2   elevation %3 %4 sea level   temperature %5 \u00B0C   rainfall %6")
        .arg(degrees(values.lonDegrees, 'E', 'W'), degrees(values.latDegrees, 'N', 'S'))
        .arg(std::abs(static_cast<double>(height)), 0, 'g', 4)
        .arg(height < 0 ? QStringLiteral("below") : QStringLiteral("above"))
        .arg(static_cast<double>(values.temperature), 0, 'f', 1)
        .arg(static_cast<double>(values.rainfall), 0, 'g', 4);
}
