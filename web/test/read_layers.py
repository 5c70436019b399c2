"""Values of layers.tif at points, read through GDAL at the file's own
georeferencing: the cell whose area holds the point (for samples georeferenced
as points GDAL's transform puts them at the cells' centres, so that is the
nearest sample). Reads "lon lat" lines on stdin, writes one JSON line of band
values a point, by band name."""
import json
import math
import sys

from osgeo import gdal

dataset = gdal.Open(sys.argv[1])
origin_x, step_x, _, origin_y, _, step_y = dataset.GetGeoTransform()
bands = [dataset.GetRasterBand(b + 1) for b in range(dataset.RasterCount)]
planes = [band.ReadAsArray() for band in bands]
width, height = dataset.RasterXSize, dataset.RasterYSize
for line in sys.stdin:
    lon, lat = map(float, line.split())
    x = math.floor((lon - origin_x) / step_x) % width
    y = min(max(math.floor((lat - origin_y) / step_y), 0), height - 1)
    print(json.dumps({band.GetDescription(): float(plane[y, x]) for band, plane in zip(bands, planes)}))
