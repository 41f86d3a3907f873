// Reads a Mapsforge map back with the Mapsforge reader, tile by tile at every
// zoom level of a range over an area, and prints what each tile query returns
// in a form two maps can be compared by:
//   "P <zoom> <tile x> <tile y> <tags> <lat µdeg> <lon µdeg>"   one per point
//   "S <zoom> <tile x> <tile y> <tags> <lat1> <lon1> <lat2> <lon2>" one per segment
//                                                  of every way piece, ends ordered
//   "W <zoom> <tile x> <tile y> <way count>"         one per tile
// Microdegrees are rounded from the reader's degrees. Lines are sorted.
//
// Usage: java MapDump MAP_FILE MIN_LAT MIN_LON MAX_LAT MAX_LON MIN_ZOOM MAX_ZOOM

import java.io.File;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Locale;
import java.util.TreeSet;

import org.mapsforge.core.model.LatLong;
import org.mapsforge.core.model.Tag;
import org.mapsforge.core.model.Tile;
import org.mapsforge.core.util.MercatorProjection;
import org.mapsforge.map.datastore.MapReadResult;
import org.mapsforge.map.datastore.PointOfInterest;
import org.mapsforge.map.datastore.Way;
import org.mapsforge.map.reader.MapFile;

public class MapDump {
    private static String tags(List<Tag> tags) {
        List<String> parts = new ArrayList<>();
        for (Tag t : tags)
            parts.add(t.key + "=" + t.value);
        Collections.sort(parts);
        return String.join(";", parts).replace(' ', '_');
    }

    private static long micro(double degrees) {
        return Math.round(degrees * 1e6);
    }

    private static void segments(TreeSet<String> lines, String prefix, LatLong[] nodes) {
        for (int i = 1; i < nodes.length; ++i) {
            long a0 = micro(nodes[i - 1].latitude), a1 = micro(nodes[i - 1].longitude);
            long b0 = micro(nodes[i].latitude), b1 = micro(nodes[i].longitude);
            if (a0 > b0 || (a0 == b0 && a1 > b1)) {
                long t0 = a0, t1 = a1;
                a0 = b0; a1 = b1; b0 = t0; b1 = t1;
            }
            lines.add(String.format(Locale.ROOT, "S %s %d %d %d %d", prefix, a0, a1, b0, b1));
        }
    }

    public static void main(String[] args) {
        MapFile map = new MapFile(new File(args[0]));
        double minLat = Double.parseDouble(args[1]), minLon = Double.parseDouble(args[2]);
        double maxLat = Double.parseDouble(args[3]), maxLon = Double.parseDouble(args[4]);
        int minZoom = Integer.parseInt(args[5]), maxZoom = Integer.parseInt(args[6]);
        TreeSet<String> lines = new TreeSet<>();
        for (int z = minZoom; z <= maxZoom; ++z) {
            byte zoom = (byte) z;
            int x0 = MercatorProjection.longitudeToTileX(minLon, zoom);
            int x1 = MercatorProjection.longitudeToTileX(maxLon, zoom);
            int y0 = MercatorProjection.latitudeToTileY(maxLat, zoom);
            int y1 = MercatorProjection.latitudeToTileY(minLat, zoom);
            for (int x = x0; x <= x1; ++x) {
                for (int y = y0; y <= y1; ++y) {
                    MapReadResult r = map.readMapData(new Tile(x, y, zoom, 256));
                    String where = z + " " + x + " " + y;
                    int ways = r == null ? 0 : r.ways.size();
                    lines.add("W " + where + " " + ways);
                    if (r == null)
                        continue;
                    for (PointOfInterest p : r.pointOfInterests)
                        lines.add(String.format(Locale.ROOT, "P %s %s %d %d", where, tags(p.tags),
                                micro(p.position.latitude), micro(p.position.longitude)));
                    for (Way w : r.ways)
                        for (LatLong[] block : w.latLongs)
                            segments(lines, where + " " + tags(w.tags), block);
                }
            }
        }
        map.close();
        for (String line : lines)
            System.out.println(line);
    }
}
