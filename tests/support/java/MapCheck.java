// Reads a Mapsforge map back with the Mapsforge reader and prints what it holds
// inside an area: one line per distinct way and per point of interest.
//
// Usage: java MapCheck MAP_FILE MIN_LAT MIN_LON MAX_LAT MAX_LON
// Output lines: "WAY <tags> <ring points>" and "POI <tags> <lat> <lon>", sorted.

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;

import org.mapsforge.core.model.Tag;
import org.mapsforge.core.model.Tile;
import org.mapsforge.core.util.MercatorProjection;
import org.mapsforge.map.datastore.MapReadResult;
import org.mapsforge.map.datastore.PointOfInterest;
import org.mapsforge.map.datastore.Way;
import org.mapsforge.map.reader.MapFile;

public class MapCheck {
    private static String tags(List<Tag> tags) {
        List<String> parts = new ArrayList<>();
        for (Tag t : tags)
            parts.add(t.key + "=" + t.value);
        java.util.Collections.sort(parts);
        return String.join(";", parts);
    }

    public static void main(String[] args) {
        MapFile map = new MapFile(new File(args[0]));
        double minLat = Double.parseDouble(args[1]), minLon = Double.parseDouble(args[2]);
        double maxLat = Double.parseDouble(args[3]), maxLon = Double.parseDouble(args[4]);
        byte zoom = 16;
        int x0 = MercatorProjection.longitudeToTileX(minLon, zoom);
        int x1 = MercatorProjection.longitudeToTileX(maxLon, zoom);
        int y0 = MercatorProjection.latitudeToTileY(maxLat, zoom);
        int y1 = MercatorProjection.latitudeToTileY(minLat, zoom);
        TreeSet<String> lines = new TreeSet<>();
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                MapReadResult r = map.readMapData(new Tile(x, y, zoom, 256));
                if (r == null)
                    continue;
                for (Way w : r.ways) {
                    int points = w.latLongs.length > 0 ? w.latLongs[0].length : 0;
                    lines.add(String.format(java.util.Locale.ROOT, "WAY %s %d %.5f %.5f", tags(w.tags),
                            points, w.latLongs[0][0].latitude, w.latLongs[0][0].longitude));
                }
                for (PointOfInterest p : r.pointOfInterests)
                    lines.add(String.format(java.util.Locale.ROOT, "POI %s %.5f %.5f", tags(p.tags),
                            p.position.latitude, p.position.longitude));
            }
        }
        map.close();
        for (String line : lines)
            System.out.println(line);
    }
}
